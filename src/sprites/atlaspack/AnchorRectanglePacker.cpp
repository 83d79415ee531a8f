/*
 * Packs rectangles one by one into an area that starts at 1 x 1 and grows only when no anchor
 * takes the next one. TryPack finds an anchor, slides the rectangle from it, records the result in
 * packedRectangles_ and in the cell lists, and adds two new anchors at its corners. Nothing placed
 * is moved or removed later, and both the cell lists and the blocked sizes rely on that. anchors_
 * and anchorBlocked_ run in parallel, so they grow and shrink together.
 */
#include "sprites/atlaspack/AnchorRectanglePacker.h"

#include <algorithm>

namespace atlaspack {

// The extra cell is for edges that lie on the full width or height: width 128 gives 3 columns, and
// a right edge at 128 falls in column 2.
AnchorRectanglePacker::AnchorRectanglePacker(int packingAreaWidth, int packingAreaHeight)
    : RectanglePacker(packingAreaWidth, packingAreaHeight),
      gridColumns_((std::max(packingAreaWidth, 0) >> kCellShift) + 1),
      gridRows_((std::max(packingAreaHeight, 0) >> kCellShift) + 1),
      cellHead_(static_cast<std::size_t>(gridColumns_) * static_cast<std::size_t>(gridRows_), -1) {}

// Rectangles that share area with this one lie in the cells of its extent.
bool AnchorRectanglePacker::Overlaps(const Rectangle& rectangle) const {
  const int firstColumn = std::clamp(rectangle.x >> kCellShift, 0, gridColumns_ - 1);
  const int lastColumn = std::clamp(rectangle.right() >> kCellShift, 0, gridColumns_ - 1);
  const int firstRow = std::clamp(rectangle.y >> kCellShift, 0, gridRows_ - 1);
  const int lastRow = std::clamp(rectangle.bottom() >> kCellShift, 0, gridRows_ - 1);
  // A packed rectangle listed in several cells may be tested more than once, which does not change
  // the answer.
  for (int row = firstRow; row <= lastRow; ++row)
    for (int column = firstColumn; column <= lastColumn; ++column)
      for (int entry = cellHead_[static_cast<std::size_t>(row * gridColumns_ + column)]; entry >= 0;
           entry = cellEntries_[static_cast<std::size_t>(entry)].next)
        if (packedRectangles_[static_cast<std::size_t>(cellEntries_[static_cast<std::size_t>(entry)].rectangle)].IntersectsWith(rectangle))
          return true;
  return false;
}

// The rectangle must already be in packedRectangles_. Each new entry goes to the front of its
// cell's list, with the old head as its next.
void AnchorRectanglePacker::AddToCells(int rectangle) {
  const Rectangle& placed = packedRectangles_[static_cast<std::size_t>(rectangle)];
  for (int row = std::clamp(placed.y >> kCellShift, 0, gridRows_ - 1);
       row <= std::clamp(placed.bottom() >> kCellShift, 0, gridRows_ - 1); ++row)
    for (int column = std::clamp(placed.x >> kCellShift, 0, gridColumns_ - 1);
         column <= std::clamp(placed.right() >> kCellShift, 0, gridColumns_ - 1); ++column) {
      int& head = cellHead_[static_cast<std::size_t>(row * gridColumns_ + column)];
      cellEntries_.push_back({rectangle, head});
      head = static_cast<int>(cellEntries_.size()) - 1;
    }
}

bool AnchorRectanglePacker::TryPack(int width, int height, Point& placement) {
  int anchorIndex = FindFirstFreeAnchor(width, height);
  while (anchorIndex < 0) {
    // Width grows first and the sides then take turns, 1 x 1, 2 x 1, 2 x 2, 4 x 2, until one
    // reaches its maximum and the other grows alone.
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
  // The anchor goes only when the slid rectangle still covers it: moved from (10, 8) up to y 0
  // with height 5, the bottom is 5 and the anchor stays. Erasing comes before the inserts, which
  // could shift anchorIndex.
  if (anchor.x < placed.right() && anchor.y < placed.bottom()) EraseAnchor(static_cast<std::size_t>(anchorIndex));
  InsertAnchor({placed.right(), placed.y});
  InsertAnchor({placed.x, placed.bottom()});
  packedRectangles_.push_back(placed);
  AddToCells(static_cast<int>(packedRectangles_.size()) - 1);
  return true;
}

int AnchorRectanglePacker::FindFirstFreeAnchor(int width, int height) {
  for (std::size_t i = 0; i < anchors_.size(); ++i) {
    Size& blocked = anchorBlocked_[i];
    if (width >= blocked.width && height >= blocked.height) continue;
    const Rectangle rectangle(anchors_[i].x, anchors_[i].y, width, height);
    // Lying outside is not noted as blocked, because the area may grow later.
    if (!Inside(rectangle, actualPackingAreaWidth_, actualPackingAreaHeight_)) continue;
    if (!Overlaps(rectangle)) return static_cast<int>(i);
    blocked = {width, height};
  }
  return -1;
}

bool AnchorRectanglePacker::Inside(const Rectangle& rectangle, int areaWidth, int areaHeight) {
  return rectangle.x >= 0 && rectangle.y >= 0 && rectangle.right() <= areaWidth && rectangle.bottom() <= areaHeight;
}


// Sliding the rectangle left one pixel at a time, while it stays free, stops
// right of the nearest rectangle beside it that it would enter (or at 0);
// likewise upwards. Both are found in one pass over the packed rectangles.
Point AnchorRectanglePacker::OptimisePlacement(Point anchor, int width, int height) const {
  int leftmost = 0;
  int topmost = 0;
  for (const Rectangle& packed : packedRectangles_) {
    const bool besideVertically = anchor.y < packed.bottom() && anchor.y + height > packed.y;
    // The width sum leaves out a 0-wide beside a 1-wide rectangle, which cannot intersect at
    // whole-pixel positions.
    if (besideVertically && packed.right() <= anchor.x && width + packed.width() > 1)
      leftmost = std::max(leftmost, packed.right());
    const bool besideHorizontally = anchor.x < packed.right() && anchor.x + width > packed.x;
    if (besideHorizontally && packed.bottom() <= anchor.y && height + packed.height() > 1)
      topmost = std::max(topmost, packed.bottom());
  }
  // Only the longer slide is taken, as each was measured from the anchor and not combined with the
  // other: from (40, 30) with topmost 10 and leftmost 25, up 20 beats left 15 and gives (40, 10).
  // A tie goes up.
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
      // On an equal rank the new anchor goes just before the one found, which keeps the ranks
      // sorted.
      lo = mid;
      break;
    }
    if (midRank < rank)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  InsertAnchorAt(static_cast<std::size_t>(lo), anchor);
}

void AnchorRectanglePacker::InsertAnchorAt(std::size_t position, Point anchor) {
  anchors_.insert(anchors_.begin() + static_cast<std::ptrdiff_t>(position), anchor);
  anchorBlocked_.insert(anchorBlocked_.begin() + static_cast<std::ptrdiff_t>(position), kNotBlocked);
}

void AnchorRectanglePacker::EraseAnchor(std::size_t position) {
  anchors_.erase(anchors_.begin() + static_cast<std::ptrdiff_t>(position));
  anchorBlocked_.erase(anchorBlocked_.begin() + static_cast<std::ptrdiff_t>(position));
}

}  // namespace atlaspack
