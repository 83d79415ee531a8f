#pragma once

#include <vector>

#include "sprites/atlaspack/RectanglePacker.h"

namespace atlaspack {

// Places each rectangle at the first free anchor point (anchors ranked by
// x + y), then slides it up or left, and grows the area it tests by doubling
// one side at a time up to the maximum.
class AnchorRectanglePacker final : public RectanglePacker {
 public:
  AnchorRectanglePacker(int packingAreaWidth, int packingAreaHeight);

  bool TryPack(int width, int height, Point& placement) override;

  const std::vector<Rectangle>& packedRectangles() const { return packedRectangles_; }
  const std::vector<Point>& anchors() const { return anchors_; }
  int actualPackingAreaWidth() const { return actualPackingAreaWidth_; }
  int actualPackingAreaHeight() const { return actualPackingAreaHeight_; }

 private:
  // Index of the first anchor where the rectangle is free in the tested area, or -1.
  int FindFirstFreeAnchor(int width, int height);
  static bool Inside(const Rectangle& rectangle, int areaWidth, int areaHeight);
  Point OptimisePlacement(Point anchor, int width, int height) const;
  void InsertAnchor(Point anchor);
  bool Overlaps(const Rectangle& rectangle) const;
  void InsertAnchorAt(std::size_t position, Point anchor);
  void EraseAnchor(std::size_t position);
  void AddToCells(int rectangle);

  // The packed rectangles by the 64-pixel cells their closed extent touches,
  // so that a free test looks only at rectangles near the one tested: per
  // cell a list through cellEntries_ (first entry in cellHead_, -1 none).
  struct CellEntry {
    int rectangle;
    int next;
  };
  static constexpr int kCellShift = 6;
  int gridColumns_ = 0;
  int gridRows_ = 0;
  std::vector<int> cellHead_;
  std::vector<CellEntry> cellEntries_;
  // Per anchor, a size that already overlapped a packed rectangle there:
  // any rectangle at least as wide and as high overlaps it too (packed
  // rectangles stay), so the anchor search passes over it without a test.
  static constexpr Size kNotBlocked{0x7FFFFFFF, 0x7FFFFFFF};
  std::vector<Size> anchorBlocked_{kNotBlocked};

  int actualPackingAreaWidth_ = 1;
  int actualPackingAreaHeight_ = 1;
  std::vector<Point> anchors_{{0, 0}};
  std::vector<Rectangle> packedRectangles_;
};

}  // namespace atlaspack
