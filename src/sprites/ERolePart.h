#pragma once

#include <optional>
#include <string_view>

namespace qz {

// The layers of a character, one JMP picture each.
enum class ERolePart : int {
  None = 0,
  Body = 1,
  Helm = 2,
  Hair = 3,
  Clothes = 4,
  Boots = 5,
  Weapon = 6,
  Wrist = 7,
  Cape = 8,
  BathBody = 9,
  BathHair = 10,
  BathHelm = 11,
  KissBody = 12,
  KissHair = 13,
  Shadow = 14,
  BigHead = 15,
  SmallHead = 16,
};

inline constexpr int kRolePartCount = 17;

inline std::string_view ERolePartName(ERolePart part) {
  constexpr std::string_view names[kRolePartCount] = {
      "None",     "Body",     "Helm",     "Hair",     "Clothes", "Boots",   "Weapon",  "Wrist",    "Cape",
      "BathBody", "BathHair", "BathHelm", "KissBody", "KissHair", "Shadow", "BigHead", "SmallHead"};
  const int value = static_cast<int>(part);
  return value >= 0 && value < kRolePartCount ? names[value] : std::string_view{};
}

// The part with this value, or none when the value names no part.
inline std::optional<ERolePart> ERolePartFromValue(int value) {
  if (value < 0 || value >= kRolePartCount) return std::nullopt;
  return static_cast<ERolePart>(value);
}

// The part of a name as ERolePartName gives it ("Body"), or none.
inline std::optional<ERolePart> ERolePartFromName(std::string_view name) {
  for (int value = 0; value < kRolePartCount; ++value)
    if (ERolePartName(static_cast<ERolePart>(value)) == name) return static_cast<ERolePart>(value);
  return std::nullopt;
}

}  // namespace qz
