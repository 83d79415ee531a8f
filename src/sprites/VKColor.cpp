/*
 * Holds the arithmetic on colour tables: creating, copying and tinting them by blocks of 16
 * entries. TintDigits unpacks the steps of one part from five decimal values, and the Tint
 * overload that takes those values passes the steps to the other one. Entries are shared pointers,
 * so Copy and Tint write into the objects dest already holds, and other holders of them see the
 * change.
 */
#include "sprites/VKColor.h"

#include <algorithm>

namespace qz {

namespace {

constexpr std::array<std::string_view, 16> kPartNames = {
    "None",  "Helm",  "Hair",   "Skin",   "Clothes", "Orna1", "Orna2", "Orna3",
    "Orna4", "Boots", "Weapon", "WeaponOrna", "Wrist", "Eye", "Cape", "Shadow"};

// Digit k of a decimal value: (value / 10^k) mod 10.
int Digit(int value, int k) {
  for (int i = 0; i < k; ++i) value /= 10;
  return value % 10;
}

std::uint8_t TintChannel(int tint, int source) {
  // A step of 6 on 100 gives 150; a step of 9 on 200 gives 325, cut to 250. Clamping before the
  // cast prevents wrapping.
  return static_cast<std::uint8_t>(std::clamp(tint * VKColor::COLOR_BASE + source - 100, 5, 250));
}

}  // namespace

std::string_view EColorPartName(int part) {
  if (part < 0 || part >= static_cast<int>(kPartNames.size())) return {};
  return kPartNames[static_cast<std::size_t>(part)];
}

VKColor::VKColor(int r, int g, int b) : data{Channel(r), Channel(g), Channel(b)} {}

ColorTable VKColor::NewTable() {
  ColorTable table(COLOR_TABLE_SIZE);
  // Each entry needs its own object, or tinting one would change them all.
  for (auto& entry : table) entry = std::make_shared<VKColor>();
  return table;
}

void VKColor::Copy(const ColorTable& source, ColorTable& dest) {
  if (dest.size() != source.size()) dest = ColorTable(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (!dest[i]) dest[i] = std::make_shared<VKColor>();
    // An empty source entry leaves dest's colour as it was.
    if (source[i]) dest[i]->data = source[i]->data;
  }
}

void VKColor::Tint(ColorTable& dest, const ColorTable& source, int colorPart, int tintR, int tintG, int tintB) {
  const int first = colorPart * COLOR_PART_SIZE;
  for (int index = first; index < first + COLOR_PART_SIZE; ++index) {
    // A part outside 0-15 or a short table is skipped without an error.
    if (index < 0 || static_cast<std::size_t>(index) >= dest.size() || static_cast<std::size_t>(index) >= source.size())
      continue;
    const auto& from = source[static_cast<std::size_t>(index)];
    auto& to = dest[static_cast<std::size_t>(index)];
    if (!from) continue;
    if (!to) to = std::make_shared<VKColor>();
    const std::array<std::uint8_t, 3> colour = from->data;
    to->data = {TintChannel(tintR, colour[0]), TintChannel(tintG, colour[1]), TintChannel(tintB, colour[2])};
  }
}

std::array<int, 3> VKColor::TintDigits(int colorPart, const std::array<int, 5>& colorTints) {
  // Parts 1-12 take three digits each of the first four values (three parts
  // a value, from the highest digits down); the cape takes the lowest three
  // of the fifth. Every other part is left as it is.
  int value = 0;
  int high = 0;
  if (colorPart >= 1 && colorPart <= 12) {
    value = colorTints[static_cast<std::size_t>((colorPart - 1) / 3)];
    // Part 5 uses the second value and starts at digit 5: 123456789 gives 4, 5 and 6.
    high = 8 - 3 * ((colorPart - 1) % 3);
  } else if (colorPart == static_cast<int>(EColorPart::Cape)) {
    value = colorTints[4];
    high = 2;
  } else {
    // Step 4 adds 25 * 4 - 100 = 0.
    return {4, 4, 4};
  }
  return {Digit(value, high), Digit(value, high - 1), Digit(value, high - 2)};
}

void VKColor::Tint(ColorTable& colorTable, int colorPart, int colorTint1, int colorTint2, int colorTint3,
                   int colorTint4, int colorTint5) {
  const auto [r, g, b] = TintDigits(colorPart, {colorTint1, colorTint2, colorTint3, colorTint4, colorTint5});
  // Source and dest are one table, so repeated calls add up.
  Tint(colorTable, colorTable, colorPart, r, g, b);
}

}  // namespace qz
