#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace qz {

// The sixteen 16-entry blocks of a colour table: block k covers the indices
// 16k ... 16k + 15 and belongs to one colourable part of a character.
enum class EColorPart : int {
  None = 0,
  Helm = 1,
  Hair = 2,
  Skin = 3,
  Clothes = 4,
  Orna1 = 5,
  Orna2 = 6,
  Orna3 = 7,
  Orna4 = 8,
  Boots = 9,
  Weapon = 10,
  WeaponOrna = 11,
  Wrist = 12,
  Eye = 13,
  Cape = 14,
  Shadow = 15,
};

std::string_view EColorPartName(int part);

class VKColor;
// A colour table: 256 entries, shared by reference unless copied with Copy.
using ColorTable = std::vector<std::shared_ptr<VKColor>>;

// One entry of a colour table: red, green, blue. The constructor and the
// channel setters keep the low byte of a value and store 0 as 8, so no
// channel reached through them is ever 0.
class VKColor {
 public:
  static constexpr int COLOR_TABLE_SIZE = 256;
  static constexpr int COLOR_BASE = 25;  // one tint step
  static constexpr int COLOR_PART_SIZE = 16;

  VKColor() = default;
  VKColor(int r, int g, int b);

  int r() const { return data[0]; }
  int g() const { return data[1]; }
  int b() const { return data[2]; }
  void set_r(int value) { data[0] = Channel(value); }
  void set_g(int value) { data[1] = Channel(value); }
  void set_b(int value) { data[2] = Channel(value); }

  // A table of 256 default colours.
  static ColorTable NewTable();
  // Copies every entry's bytes into dest; dest is replaced by a new array
  // when it has another length, and missing entries are created.
  static void Copy(const ColorTable& source, ColorTable& dest);
  // The 16 entries of block part: each channel of dest = clamp(tint * 25 +
  // source channel - 100, 5, 250); a tint of 4 keeps the colour.
  static void Tint(ColorTable& dest, const ColorTable& source, int colorPart, int tintR, int tintG, int tintB);
  // Tints the table in place; the tints of a part are three decimal digits
  // of one of the five values (see TintDigits).
  static void Tint(ColorTable& colorTable, int colorPart, int colorTint1, int colorTint2, int colorTint3,
                   int colorTint4, int colorTint5);
  // The red, green and blue tint steps of a part among the five values.
  static std::array<int, 3> TintDigits(int colorPart, const std::array<int, 5>& colorTints);

  std::array<std::uint8_t, 3> data{8, 8, 8};

 private:
  static std::uint8_t Channel(int value) {
    auto low = static_cast<std::uint8_t>(value & 0xFF);
    return low == 0 ? 8 : low;
  }
};

}  // namespace qz
