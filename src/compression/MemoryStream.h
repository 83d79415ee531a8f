#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "compression/Stream.h"

namespace qz {

// A stream over a growable buffer in memory.
class MemoryStream final : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::size_t Read(std::span<std::uint8_t> out) override;
  void Write(std::span<const std::uint8_t> bytes) override;
  std::int64_t Length() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t Position() const override { return position_; }
  void Seek(std::int64_t position) override;
  // Truncates or zero-extends; the position stays at most the new length.
  void SetLength(std::int64_t length);
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::int64_t position_ = 0;
};

}  // namespace qz
