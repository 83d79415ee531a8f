#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Math.h"

namespace qz {

struct Bmp;

// One frame's place in an atlas.
struct AtlasRect {
  AtlasRect() = default;
  // From a frame and its rectangle in the atlas (normalised coordinates).
  AtlasRect(const Bmp& frame, engine::Rect uvRect);

  int height = 0;            // the frame's dataHeight
  engine::Vector2 offset{};  // centre of the stored rectangle from the frame's centre, x right, y down
  engine::Rect uvRect{};
};

// Rectangles by key animation id * 100 + frame index, in insertion order.
class AtlasRectTable {
 public:
  static int Key(int animationId, int frameIndex) { return animationId * 100 + frameIndex; }

  void reserve(std::size_t count) {
    entries_.reserve(count);
    index_.reserve(count);
  }
  // A key added again replaces its rectangle and keeps its place.
  void Add(int key, const AtlasRect& rect);
  const AtlasRect* Find(int key) const;
  bool Contains(int key) const { return index_.contains(key); }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const std::vector<std::pair<int, AtlasRect>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<int, AtlasRect>> entries_;
  std::unordered_map<int, std::size_t> index_;
};

}  // namespace qz
