// BMP pictures: whole decoding, undecoded rows, and band decoding of those.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/Texture2D.h"
#include "textures/BMPLoader.h"
#include "textures/TextureManager.h"

// One input goes through both loaders, and a wrong buffer size aborts so that the fuzzer records
// it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  qz::BMPLoader loader;
  // The lowest bit of the last byte picks the alpha mode, so the input itself can reach both.
  loader.ForceAlphaReadWhenPossible = size > 0 && (data[size - 1] & 1);
  auto image = loader.LoadBMP(bytes);
  if (image && !image->imageData.empty()) {
    if (image->imageData.size() != static_cast<std::size_t>(image->width) * image->height * 3) std::abort();
    // Larger pictures skip the conversion, which bounds the work per input.
    if (image->width <= 256 && image->height <= 256) {
      try {
        (void)image->ToRGB24();
      } catch (const engine::TextureError&) {
      }
    }
  }
  auto simple = loader.LoadSimpleBmpData(bytes);
  if (!simple || simple->picData.empty()) return 0;
  for (int page : {1, 2, 3, 7}) {
    // Runs from -1 to page, one step outside the valid bands at either end.
    for (int start = -1; start <= page; ++start) {
      auto band = qz::TextureManager::ReadIndexBytes(*simple, start, page);
      if (!band.empty() && band.size() != static_cast<std::size_t>(simple->width) * (simple->height / page) * 3)
        std::abort();
      (void)qz::TextureManager::GetSinglePicData(*simple, simple->picData, start, page);
    }
  }
  return 0;
}
