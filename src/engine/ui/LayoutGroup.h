#pragma once

#include <array>
#include <cstring>
#include <type_traits>
#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine::ui {

// The common part of the layout groups: the active children it lays out
// (those with a rectangle and not ignoring layout), padding, child alignment,
// the sizes it asks of its own parent, and placing a child along an axis.
class LayoutGroup : public Behaviour, public ILayoutElement, public ILayoutGroup, public ILayoutWatch {
 public:
  RectOffset padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  void CalculateLayoutInputHorizontal() override;
  float minWidth() const override { return totalMin_[0]; }
  float preferredWidth() const override { return totalPreferred_[0]; }
  float flexibleWidth() const override { return totalFlexible_[0]; }
  float minHeight() const override { return totalMin_[1]; }
  float preferredHeight() const override { return totalPreferred_[1]; }
  float flexibleHeight() const override { return totalFlexible_[1]; }

  bool LayoutChanged() const override;
  void LayoutDone() override;
  void OnEnable() override;
  void OnDisable() override;

 protected:
  const std::vector<RectTransform*>& rectChildren() const { return rectChildren_; }
  RectTransform& rectTransform() const { return *gameObject()->rectTransform(); }
  float RectSize(int axis) const;
  void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
  float TotalMin(int axis) const { return totalMin_[static_cast<std::size_t>(axis)]; }
  float TotalPreferred(int axis) const { return totalPreferred_[static_cast<std::size_t>(axis)]; }
  float TotalFlexible(int axis) const { return totalFlexible_[static_cast<std::size_t>(axis)]; }
  // Where a block of this size starts along the axis, after padding and alignment.
  float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
  float GetAlignmentOnAxis(int axis) const;
  // Places child at pos from the top-left corner (inside padding already
  // counted by pos) and gives it size along axis.
  static void SetChildAlongAxis(RectTransform& child, int axis, float pos, float size);
  // Places child without changing its size.
  static void SetChildAlongAxis(RectTransform& child, int axis, float pos);
  // The settings a derived group keeps, to notice changes.
  virtual std::uint64_t SettingsHash() const;

 private:
  std::uint64_t Signature() const;
  void RefreshChildren();

  struct Candidate {
    RectTransform* rect;
    std::vector<std::pair<const ILayoutIgnorer*, const Behaviour*>> ignorers;
  };
  std::vector<Candidate> candidates_;
  std::uint64_t childrenGeneration_ = ~0ull;
  std::vector<RectTransform*> rectChildren_;
  std::array<float, 2> totalMin_{}, totalPreferred_{}, totalFlexible_{};
  std::uint64_t laidOut_ = 0;
  std::uint64_t laidOutGeneration_ = 0;  // the engine's lifecycle generation at the last layout
};

// FNV-1a over the bytes of plain values (change detection, not security).
class LayoutHash {
 public:
  template <class T>
  LayoutHash& Add(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    std::size_t i = 0;
    for (; i + 4 <= sizeof(T); i += 4) {
      std::uint32_t word;
      std::memcpy(&word, bytes + i, 4);
      hash_ = (hash_ ^ word) * 1099511628211ull;
    }
    for (; i < sizeof(T); ++i) hash_ = (hash_ ^ bytes[i]) * 1099511628211ull;
    return *this;
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 14695981039346656037ull;
};

}  // namespace engine::ui
