#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sprites/Jmp.h"
#include "sprites/JmpWriter.h"

namespace spritetest {

using qz::Bmp;
using qz::ColorTable;
using qz::ERolePart;
using qz::Jmp;

// A frame of full size width x height whose stored rectangle is filled with
// one index (or the given pixels, rows from the top).
inline std::shared_ptr<Bmp> Frame(int width, int height, int offsetX, int offsetY, int dataWidth, int dataHeight,
                                  std::uint8_t fill, std::vector<std::uint8_t> pixels = {}) {
  auto frame = std::make_shared<Bmp>();
  frame->width = width;
  frame->height = height;
  frame->dataOffsetX = offsetX;
  frame->dataOffsetY = offsetY;
  frame->dataWidth = dataWidth;
  frame->dataHeight = dataHeight;
  frame->data = pixels.empty() ? std::vector<std::uint8_t>(static_cast<std::size_t>(dataWidth * dataHeight), fill) : pixels;
  return frame;
}

// A table whose entry i is (i, 255 - i, part colour), never 0 in a channel.
inline ColorTable Table(std::uint8_t blue) {
  ColorTable table = qz::VKColor::NewTable();
  for (int i = 0; i < 256; ++i) *table[static_cast<std::size_t>(i)] = qz::VKColor(i, 255 - i, blue);
  return table;
}

// The picture as the role picture packs deliver it: written by the
// project's writer and parsed back.
inline std::shared_ptr<Jmp> Picture(ERolePart part, std::uint16_t picId, const std::map<int, qz::BmpArray>& animations,
                                    const ColorTable& table = Table(100),
                                    const std::optional<std::vector<int>>& actions = std::nullopt) {
  Jmp source;
  source.colorTable = table;
  source.bmps.resize(Jmp::JXT_SIZE);
  for (const auto& [id, frames] : animations) source.bmps[static_cast<std::size_t>(id)] = std::make_shared<qz::BmpArray>(frames);
  const qz::JmpRecord record = qz::JmpWriter::Write(source);
  return std::make_shared<Jmp>(picId, part, record.bytes, record.jxtData, actions);
}

inline qz::JmpRecord Record(const std::map<int, qz::BmpArray>& animations, const ColorTable& table = Table(100)) {
  Jmp source;
  source.colorTable = table;
  source.bmps.resize(Jmp::JXT_SIZE);
  for (const auto& [id, frames] : animations) source.bmps[static_cast<std::size_t>(id)] = std::make_shared<qz::BmpArray>(frames);
  return qz::JmpWriter::Write(source);
}

inline std::uint8_t PixelAt(const Bmp& frame, int x, int y) {
  return frame.data[static_cast<std::size_t>(y * frame.dataWidth + x)];
}

}  // namespace spritetest
