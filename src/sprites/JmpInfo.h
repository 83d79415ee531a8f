#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qz {

// One entry of a JMA pack index: where a JMP record lies and its frame
// counts per animation id.
struct JmpInfo {
  static constexpr int ENTRY_SIZE = 93;  // bytes of an index entry

  std::uint16_t packageId = 0;  // 0: the built-in pack
  std::int32_t address = 0;
  std::int32_t size = 0;
  std::array<std::uint8_t, 80> jxtData{};

  // "JMA_" + the package as five digits + ".jmxa".
  static std::string FileName(std::uint16_t packageId) {
    char name[32];
    std::snprintf(name, sizeof name, "JMA_%05u.jmxa", static_cast<unsigned>(packageId));
    return name;
  }
  std::string fileName() const { return FileName(packageId); }
};

}  // namespace qz
