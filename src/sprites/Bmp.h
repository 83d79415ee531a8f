#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {

// One frame of a JMP picture: an 8-bit indexed bitmap cropped to its
// opaque rectangle. Index 0 is transparent; 254 and 255 are not drawn.
struct Bmp {
  int width = 0;   // the frame's full size
  int height = 0;
  int dataOffsetX = 0;  // the stored rectangle inside the frame, from the left
  int dataOffsetY = 0;  // and from the top
  int dataWidth = 0;
  int dataHeight = 0;
  std::vector<std::uint8_t> data;  // rows top to bottom, dataWidth bytes each

  bool empty() const { return dataWidth == 0 || dataHeight == 0; }
};

// The frames of one animation; a slot may hold none.
using BmpArray = std::vector<std::shared_ptr<Bmp>>;

}  // namespace qz
