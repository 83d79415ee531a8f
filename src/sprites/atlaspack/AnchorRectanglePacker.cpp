#include "sprites/atlaspack/AnchorRectanglePacker.h"

#include <algorithm>

namespace atlaspack {

AnchorRectanglePacker::AnchorRectanglePacker(int packingAreaWidth, int packingAreaHeight)
    : RectanglePacker(packingAreaWidth, packingAreaHeight) {}

bool AnchorRectanglePacker::TryPack(int width, int height, Point& placement) {
  int anchorIndex = FindFirstFreeAnchor(width, height);
  while (anchorIndex < 0) {
    if (actualPackingAreaHeight_ < PackingAreaHeight &&
        (actualPackingAreaWidth_ >= PackingAreaWidth || actualPackingAreaHeight_ < actualPackingAreaWidth_)) {
      actualPackingAreaHeight_ = std::min(actualPackingAreaHeight_ * 2, PackingAreaHeight);
    } else if (actualPackingAreaWidth_ < PackingAreaWidth) {
      actualPackingAreaWidth_ = std::min(actualPackingAreaWidth_ * 2, PackingAreaWidth);
    } else {
      placement = {0, 0};
      return false;
    }
    anchorIndex = FindFirstFreeAnchor(width, height);
  }

  const Point anchor = anchors_[static_cast<std::size_t>(anchorIndex)];
  placement = OptimisePlacement(anchor, width, height);
  const Rectangle placed(placement.x, placement.y, width, height);
  if (anchor.x < placed.right() && anchor.y < placed.bottom()) anchors_.erase(anchors_.begin() + anchorIndex);
  InsertAnchor({placed.right(), placed.y});
  InsertAnchor({placed.x, placed.bottom()});
  packedRectangles_.push_back(placed);
  return true;
}

int AnchorRectanglePacker::FindFirstFreeAnchor(int width, int height) const {
  for (std::size_t i = 0; i < anchors_.size(); ++i)
    if (IsFree(Rectangle(anchors_[i].x, anchors_[i].y, width, height), actualPackingAreaWidth_, actualPackingAreaHeight_))
      return static_cast<int>(i);
  return -1;
}

bool AnchorRectanglePacker::IsFree(const Rectangle& rectangle, int areaWidth, int areaHeight) const {
  if (rectangle.x < 0 || rectangle.y < 0 || rectangle.right() > areaWidth || rectangle.bottom() > areaHeight) return false;
  return std::none_of(packedRectangles_.begin(), packedRectangles_.end(),
                      [&](const Rectangle& packed) { return packed.IntersectsWith(rectangle); });
}

Point AnchorRectanglePacker::OptimisePlacement(Point anchor, int width, int height) const {
  int leftmost = anchor.x;
  while (IsFree(Rectangle(leftmost - 1, anchor.y, width, height), PackingAreaWidth, PackingAreaHeight)) --leftmost;
  int topmost = anchor.y;
  while (IsFree(Rectangle(anchor.x, topmost - 1, width, height), PackingAreaWidth, PackingAreaHeight)) --topmost;
  if (anchor.y - topmost >= anchor.x - leftmost) return {anchor.x, topmost};
  return {leftmost, anchor.y};
}

void AnchorRectanglePacker::InsertAnchor(Point anchor) {
  const int rank = anchor.x + anchor.y;
  int lo = 0;
  int hi = static_cast<int>(anchors_.size()) - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int midRank = anchors_[static_cast<std::size_t>(mid)].x + anchors_[static_cast<std::size_t>(mid)].y;
    if (midRank == rank) {
      lo = mid;
      break;
    }
    if (midRank < rank)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  anchors_.insert(anchors_.begin() + lo, anchor);
}

}  // namespace atlaspack
