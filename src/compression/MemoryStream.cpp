/*
 * Keeps a byte vector and one position shared by reads and writes. The position may lie past the
 * end after a Seek: reads then return 0, while a write fills the gap with zeros.
 */
#include "compression/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qz {

std::size_t MemoryStream::Read(std::span<std::uint8_t> out) {
  // Without this check, a position past the end would make the unsigned subtraction below wrap
  // around.
  if (position_ >= Length()) return 0;
  std::size_t start = static_cast<std::size_t>(position_);
  std::size_t count = std::min(out.size(), bytes_.size() - start);
  if (count > 0) std::memcpy(out.data(), bytes_.data() + start, count);
  position_ += static_cast<std::int64_t>(count);
  return count;
}

void MemoryStream::Write(std::span<const std::uint8_t> bytes) {
  std::size_t start = static_cast<std::size_t>(position_);
  // With 3 bytes stored and the position at 5, writing 2 bytes grows the vector to 7 and leaves
  // bytes 3 and 4 zero.
  if (bytes_.size() < start + bytes.size()) bytes_.resize(start + bytes.size());
  if (!bytes.empty()) std::memcpy(bytes_.data() + start, bytes.data(), bytes.size());
  position_ += static_cast<std::int64_t>(bytes.size());
}

void MemoryStream::Seek(std::int64_t position) {
  if (position < 0) throw std::out_of_range("seek to negative position " + std::to_string(position));
  position_ = position;
}

void MemoryStream::SetLength(std::int64_t length) {
  if (length < 0) throw std::out_of_range("negative stream length " + std::to_string(length));
  bytes_.resize(static_cast<std::size_t>(length));
  position_ = std::min(position_, length);
}

}  // namespace qz
