/*
 * Works out a frame's offset and keeps rectangles by integer key, using an index from each key to
 * its position in the entries.
 */
#include "sprites/AtlasRect.h"

#include "sprites/Bmp.h"

namespace qz {

// Half the size difference plus the data offset: widths 100 and 80 with offset 3 give 13.
AtlasRect::AtlasRect(const Bmp& frame, engine::Rect rect)
    : height(frame.dataHeight),
      offset{static_cast<float>(frame.dataWidth - frame.width) * 0.5f + static_cast<float>(frame.dataOffsetX),
             static_cast<float>(frame.dataHeight - frame.height) * 0.5f + static_cast<float>(frame.dataOffsetY)},
      uvRect(rect) {}

void AtlasRectTable::Add(int key, const AtlasRect& rect) {
  if (auto found = index_.find(key); found != index_.end()) {
    // Replaces in place, so indexed positions stay valid.
    entries_[found->second].second = rect;
    return;
  }
  index_.emplace(key, entries_.size());
  entries_.emplace_back(key, rect);
}

const AtlasRect* AtlasRectTable::Find(int key) const {
  auto found = index_.find(key);
  return found == index_.end() ? nullptr : &entries_[found->second].second;
}

}  // namespace qz
