/*
 * Checks the colour rules of VKColor and the tinting of 256-entry colour tables. A part number
 * selects a block of 16 entries starting at part * 16, and three digits say how far red, green and
 * blue move. Digit 4 leaves a channel as it is, and each step away from it is worth 25. The tests
 * fill a table with one colour, tint or copy it, and compare raw channel bytes.
 */
#include <gtest/gtest.h>

#include "sprites/VKColor.h"

namespace {

using qz::ColorTable;
using qz::VKColor;

// Builds the bytes directly, without the rule that stores zero as eight, so an expectation means
// exactly what it says.
std::array<std::uint8_t, 3> Rgb(int r, int g, int b) {
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

ColorTable Filled(int r, int g, int b) {
  ColorTable table = VKColor::NewTable();
  for (auto& entry : table) entry->data = Rgb(r, g, b);
  return table;
}

TEST(VKColor, ChannelsKeepTheLowByteAndStoreZeroAsEight) {
  EXPECT_EQ(VKColor().data, Rgb(8, 8, 8));
  // 300 keeps its low byte, 300 - 256 = 44. Below, 256 becomes 0 first and then 8, so the zero
  // rule applies after the cut.
  EXPECT_EQ(VKColor(0, 300, 255).data, Rgb(8, 44, 255));
  VKColor colour;
  colour.set_r(256);
  colour.set_g(1);
  colour.set_b(-1);
  EXPECT_EQ(colour.data, Rgb(8, 1, 255));
}

TEST(VKColor, TintDigitsOfEachPart) {
  const std::array<int, 5> tints = {123456789, 987654321, 111222333, 444555666, 777888999};
  struct Case {
    int part;
    std::array<int, 3> digits;
  };
  // Parts 1 to 12 read the first four numbers three digits at a time, from the left. Part 14 takes
  // the last three digits of the fifth number; 13, 15 and 0 get the neutral 4, 4, 4.
  const Case cases[] = {{1, {1, 2, 3}},  {2, {4, 5, 6}},  {3, {7, 8, 9}},  {4, {9, 8, 7}},  {5, {6, 5, 4}},
                        {6, {3, 2, 1}},  {7, {1, 1, 1}},  {8, {2, 2, 2}},  {9, {3, 3, 3}},  {10, {4, 4, 4}},
                        {11, {5, 5, 5}}, {12, {6, 6, 6}}, {13, {4, 4, 4}}, {14, {9, 9, 9}}, {15, {4, 4, 4}},
                        {0, {4, 4, 4}}};
  for (const Case& c : cases) EXPECT_EQ(VKColor::TintDigits(c.part, tints), c.digits) << "part " << c.part;
}

TEST(VKColor, TintStepsBy25FromTheSourceAndClampsTo5To250) {
  ColorTable table = Filled(100, 100, 240);
  VKColor::Tint(table, 2, 123456789, 0, 0, 0, 0);  // hair: red 4, green 5, blue 6
  // Blue would reach 240 + 2 * 25 = 290 and is held at 250.
  for (int i = 32; i < 48; ++i) EXPECT_EQ(table[static_cast<std::size_t>(i)]->data, Rgb(100, 125, 250)) << i;
  EXPECT_EQ(table[31]->data, Rgb(100, 100, 240)) << "the block next to it is untouched";
  EXPECT_EQ(table[48]->data, Rgb(100, 100, 240));

  ColorTable dark = Filled(8, 8, 8);
  VKColor::Tint(dark, dark, 1, 0, 9, 4);
  // Source and destination may be the same table. Red goes from 8 - 100 up to the limit of 5, and
  // green is 8 + 5 * 25 = 133.
  EXPECT_EQ(dark[16]->data, Rgb(5, 133, 8));
}

TEST(VKColor, EyesAndOtherUntintedPartsAreOnlyClamped) {
  ColorTable table = Filled(1, 255, 128);
  VKColor::Tint(table, 13, 999999999, 999999999, 999999999, 999999999, 999999999);
  for (int i = 208; i < 224; ++i) EXPECT_EQ(table[static_cast<std::size_t>(i)]->data, Rgb(5, 250, 128));
}

TEST(VKColor, TintIntoAnotherTableLeavesTheSourceAlone) {
  const ColorTable source = Filled(100, 100, 100);
  ColorTable dest = VKColor::NewTable();
  VKColor::Tint(dest, source, 2, 6, 4, 4);
  VKColor::Tint(dest, source, 2, 5, 4, 4);
  EXPECT_EQ(dest[32]->data, Rgb(125, 100, 100)) << "the second tint replaces the first";
  EXPECT_EQ(source[32]->data, Rgb(100, 100, 100));
}

TEST(VKColor, CopyKeepsEntriesOfATableOfTheSameLengthAndReplacesOthers) {
  const ColorTable source = Filled(10, 20, 30);
  ColorTable same = VKColor::NewTable();
  // Keeps hold of one entry to show that Copy writes into existing entries, so code that already
  // points at them sees the new colours.
  const auto entry = same[7];
  VKColor::Copy(source, same);
  EXPECT_EQ(same[7], entry);
  EXPECT_EQ(entry->data, Rgb(10, 20, 30));
  EXPECT_NE(same[7], source[7]) << "a copy does not share entries";

  ColorTable shorter(3);
  VKColor::Copy(source, shorter);
  ASSERT_EQ(shorter.size(), 256u);
  EXPECT_EQ(shorter[255]->data, Rgb(10, 20, 30));
}

}  // namespace
