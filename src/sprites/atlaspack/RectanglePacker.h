#pragma once

#include <stdexcept>

namespace atlaspack {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(Point, Point) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(Size, Size) = default;
};

struct Rectangle {
  int x = 0;
  int y = 0;
  Size size;

  Rectangle() = default;
  Rectangle(int x, int y, int width, int height) : x(x), y(y), size{width, height} {}
  int width() const { return size.width; }
  int height() const { return size.height; }
  int right() const { return x + size.width; }
  int bottom() const { return y + size.height; }
  // Shared interior area; rectangles that only touch do not intersect.
  bool IntersectsWith(const Rectangle& other) const {
    return x < other.right() && right() > other.x && y < other.bottom() && bottom() > other.y;
  }
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

class OutOfSpaceException : public std::runtime_error {
 public:
  OutOfSpaceException() : std::runtime_error("Rectangle does not fit in packing area") {}
};

// Places rectangles in an area of at most PackingAreaWidth x PackingAreaHeight.
class RectanglePacker {
 public:
  RectanglePacker(int packingAreaWidth, int packingAreaHeight)
      : PackingAreaWidth(packingAreaWidth), PackingAreaHeight(packingAreaHeight) {}
  virtual ~RectanglePacker() = default;

  // The top-left corner for a width x height rectangle; false when it fits nowhere.
  virtual bool TryPack(int width, int height, Point& placement) = 0;
  // Throws OutOfSpaceException when the rectangle does not fit.
  Point Pack(int width, int height) {
    Point placement;
    if (!TryPack(width, height, placement)) throw OutOfSpaceException();
    return placement;
  }

  const int PackingAreaWidth;
  const int PackingAreaHeight;
};

}  // namespace atlaspack
