// JMP records as the role picture packs hand them over: the first 80 bytes
// are the frame-count table, one byte chooses an action filter, the rest is
// the record. Any bytes either give a picture whose frames lie inside their
// frames, which then composes, draws and packs, or throw JmpFormatError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sprites/Jmp.h"
#include "sprites/atlaspack/ImagePacker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 81) return 0;
  const std::span<const std::uint8_t> jxt(data, 80);
  std::optional<std::vector<int>> actions;
  if (data[80] < 60) actions = std::vector<int>{data[80]};
  const std::span<const std::uint8_t> record(data + 81, size - 81);
  std::shared_ptr<qz::Jmp> jmp;
  try {
    jmp = std::make_shared<qz::Jmp>(7, qz::ERolePart::Body, record, jxt, actions);
  } catch (const qz::JmpFormatError&) {
    return 0;
  }
  std::vector<const qz::Bmp*> frames;
  bool small = true;
  for (const auto& animation : jmp->bmps) {
    if (!animation) continue;
    for (const auto& frame : *animation) {
      if (!frame) continue;
      if (frame->dataOffsetX < 0 || frame->dataOffsetY < 0 || frame->dataOffsetX + frame->dataWidth > frame->width ||
          frame->dataOffsetY + frame->dataHeight > frame->height ||
          frame->data.size() < static_cast<std::size_t>(frame->dataWidth) * static_cast<std::size_t>(frame->dataHeight))
        std::abort();
      small = small && frame->width <= 256 && frame->height <= 256;
      frames.push_back(frame.get());
    }
  }
  if (!small || frames.size() > 64) return 0;
  auto composite = qz::Jmp::Combine({jmp, jmp});
  if (composite) {
    for (int a = 0; a < 80; a += 7) composite->GetRawData(composite->colorTable, a, a % 3);
  }
  atlaspack::ImagePacker packer;
  std::optional<atlaspack::ImagePacker::AtlasInfo> atlas;
  if (packer.PackImage(frames, jmp->colorTable, true, false, 4096, 4096, 0, 7, atlas) == atlaspack::FailCode::Success &&
      atlas->rawData.size() != static_cast<std::size_t>(atlas->width) * static_cast<std::size_t>(atlas->height) * 2)
    std::abort();
  return 0;
}
