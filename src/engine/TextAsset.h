#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace engine {

// A text or binary file asset: its bytes as stored, also readable as text.
class TextAsset final : public Object {
 public:
  TextAsset(std::string name, std::vector<std::uint8_t> bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {}

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace engine
