#pragma once

#include <cstdint>
#include <span>

namespace qz {

// A seekable byte stream: what DataBuffer reads from and writes to.
class Stream {
 public:
  virtual ~Stream() = default;
  // Up to out.size() bytes from the position; fewer at the end.
  virtual std::size_t Read(std::span<std::uint8_t> out) = 0;
  // Writes at the position, overwriting and extending as needed.
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  virtual std::int64_t Length() const = 0;
  virtual std::int64_t Position() const = 0;
  // Moves to position from the beginning (which may lie past the end).
  virtual void Seek(std::int64_t position) = 0;
  virtual void Flush() {}
};

}  // namespace qz
