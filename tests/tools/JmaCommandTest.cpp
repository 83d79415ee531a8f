// qzpack jma, run as a program. Rendered pictures are checked against a
// decoder of the JMA bytes written here from the format tables alone.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/ImageCodec.h"
#include "sprites/JmpWriter.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// --- The independent reading of the formats ---------------------------------

std::uint32_t U(const Bytes& b, std::size_t at, int width) {
  // Builds a little-endian value: the bytes 34 12 (hex) read with width 2 give 0x1234. The at()
  // call throws on a read past the end, so a wrong offset fails the test instead of reading stray
  // memory.
  std::uint32_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(b.at(at + static_cast<std::size_t>(i))) << (8 * i);
  return v;
}

// width and height are the whole canvas, while x, y, w and h place the stored block inside it.
// pixels holds one palette index for each pixel of that block, row by row.
struct DecodedFrame {
  int width, height, x, y, w, h;
  Bytes pixels;
};
// Frames are kept by animation number, in frame order. An animation without frames gets no key, so
// looking it up with at() throws. The colours are red, green, blue.
struct DecodedPicture {
  std::map<int, std::vector<DecodedFrame>> animations;
  std::array<std::array<int, 3>, 256> colours{};
};

// Index: count, then 93-byte entries (part, id, package, address, size, 80 counts).
DecodedPicture Decode(const Bytes& pack, int part, int picId) {
  const std::size_t count = U(pack, 0, 2);
  for (std::size_t k = 0; k < count; ++k) {
    // The 2-byte count comes first, so entry 0 starts at byte 2 and entry 1 at 2 + 93 = 95.
    const std::size_t e = 2 + 93 * k;
    if (pack.at(e) != part || static_cast<int>(U(pack, e + 1, 2)) != picId) continue;
    const std::size_t address = U(pack, e + 5, 4);
    // Offsets inside a record count from the record's own start, so it is copied out and then read
    // from 0.
    const Bytes record(pack.begin() + static_cast<std::ptrdiff_t>(address),
                       pack.begin() + static_cast<std::ptrdiff_t>(address + U(pack, e + 9, 4)));
    const std::size_t frames = U(record, 10, 4);
    DecodedPicture picture;
    for (int i = 0; i < 256; ++i) {
      // The palette follows the 14-byte head and the 40-byte frame rows: with 3 frames, colour 0
      // sits at 14 + 120 = 134. A colour takes four bytes, blue first, and the fourth is not read.
      const std::size_t at = 14 + 40 * frames + 4 * static_cast<std::size_t>(i);
      picture.colours[static_cast<std::size_t>(i)] = {record[at + 2], record[at + 1], record[at]};
    }
    // The frame rows of all animations form one run, so this counter goes on from one animation to
    // the next. With two frames in animation 4 and one in 12, the frame of animation 12 is row 2.
    std::size_t next = 0;
    for (int a = 0; a < 79; ++a)
      for (int f = 0; f < pack.at(e + 13 + static_cast<std::size_t>(a)); ++f, ++next) {
        const std::size_t r = 14 + 40 * next;
        DecodedFrame frame{static_cast<int>(U(record, r + 12, 2)), static_cast<int>(U(record, r + 14, 2)),
                           static_cast<int>(U(record, r + 16, 2)), static_cast<int>(U(record, r + 18, 2)),
                           static_cast<int>(U(record, r + 28, 4)), static_cast<int>(U(record, r + 32, 4)), {}};
        const std::size_t at = U(record, r + 24, 4);
        frame.pixels.assign(record.begin() + static_cast<std::ptrdiff_t>(at),
                            record.begin() + static_cast<std::ptrdiff_t>(at + U(record, r + 20, 4)));
        picture.animations[a].push_back(frame);
      }
    return picture;
  }
  // The fatal ASSERT macros cannot be used in a function that returns a value, so the failure is
  // recorded here and the test goes on. The empty picture then makes the callers' at() lookups
  // throw.
  ADD_FAILURE() << "picture " << picId << " not in the index";
  return {};
}

// The composite's colours: every index the body writes (in any frame) takes
// the body's colour, every index 16-239 the clothes write takes theirs
// except the skin and eye blocks; then parts 1-12 and 14 are tinted (each
// channel clamp(digit * 25 + colour - 100, 5, 250)), all with digit 4 but
// the clothes block 64-79, which takes digits 8, 7, 6 of the second value.
std::array<std::array<int, 3>, 256> Colours(const DecodedPicture& body, const DecodedPicture& clothes, int tint2) {
  std::array<std::array<int, 3>, 256> colours{};
  // This grey shows only where the clothes draw a skin or eye index that no body frame writes,
  // since Expected copies such an index but the clothes give it no colour.
  for (auto& colour : colours) colour = {8, 8, 8};
  for (const auto& [id, frames] : body.animations)
    for (const auto& frame : frames)
      for (std::uint8_t v : frame.pixels) colours[v] = body.colours[v];
  for (const auto& [id, frames] : clothes.animations)
    for (const auto& frame : frames)
      for (std::uint8_t v : frame.pixels)
        if (v >= 16 && v <= 239 && !(v >= 48 && v <= 61) && !(v >= 208 && v <= 223)) colours[v] = clothes.colours[v];
  for (int v = 16; v < 240; ++v) {
    if (v >= 208 && v < 224) continue;  // the eyes are not tinted
    const bool clothesBlock = v >= 64 && v < 80;
    // The digits come from the front of the nine-digit value. For 924444444 they are 9, 2 and 4,
    // so red gains 125, green loses 50 and blue stays, all before the clamp.
    const int digits[3] = {clothesBlock ? tint2 / 100000000 % 10 : 4, clothesBlock ? tint2 / 10000000 % 10 : 4,
                           clothesBlock ? tint2 / 1000000 % 10 : 4};
    // Digit 4 adds nothing, yet the clamp still lifts a channel of 0 to 5 and lowers 255 to 250,
    // so untinted indices have to pass through here too.
    for (int ch = 0; ch < 3; ++ch)
      colours[static_cast<std::size_t>(v)][static_cast<std::size_t>(ch)] =
          std::clamp(digits[ch] * 25 + colours[static_cast<std::size_t>(v)][static_cast<std::size_t>(ch)] - 100, 5, 250);
  }
  return colours;
}

// The body with the clothes' indices 16-239 over it, drawn as RGB rows from
// the top: black where the index is 0, 254 or 255.
Bytes Expected(const DecodedPicture& body, const DecodedPicture& clothes, int animation, int frameIndex, int tint2) {
  // The frame must exist in both pictures, or at() throws. A caller testing a frame past the end
  // has to bring it down to the last one first.
  const DecodedFrame& b = body.animations.at(animation).at(static_cast<std::size_t>(frameIndex));
  const DecodedFrame& c = clothes.animations.at(animation).at(static_cast<std::size_t>(frameIndex));
  std::vector<int> index(static_cast<std::size_t>(b.width * b.height), 0);
  for (int i = 0; i < b.h; ++i)
    for (int j = 0; j < b.w; ++j) index[static_cast<std::size_t>((b.y + i) * b.width + b.x + j)] = b.pixels[static_cast<std::size_t>(i * b.w + j)];
  // The canvas was sized from the body but is addressed with the clothes' width here, so both
  // pictures need the same canvas size.
  for (int i = 0; i < c.h; ++i)
    for (int j = 0; j < c.w; ++j) {
      const int v = c.pixels[static_cast<std::size_t>(i * c.w + j)];
      // Any other index leaves the body's pixel visible. A skin index such as 50 is copied, but
      // Colours gives it the body's colour.
      if (v >= 16 && v <= 239) index[static_cast<std::size_t>((c.y + i) * c.width + c.x + j)] = v;
    }
  const auto colours = Colours(body, clothes, tint2);
  Bytes rgb;
  for (int v : index)
    for (int ch = 0; ch < 3; ++ch)
      rgb.push_back(v >= 1 && v <= 253 ? static_cast<std::uint8_t>(colours[static_cast<std::size_t>(v)][static_cast<std::size_t>(ch)]) : 0);
  return rgb;
}

// --- Fixtures made by the project's writer ----------------------------------

std::shared_ptr<qz::Bmp> Frame(int w, int h, int x, int y, int dw, int dh, int seed) {
  auto frame = std::make_shared<qz::Bmp>();
  frame->width = w, frame->height = h, frame->dataOffsetX = x, frame->dataOffsetY = y, frame->dataWidth = dw, frame->dataHeight = dh;
  // The step of 7 shares no factor with 256, so a block of up to 256 pixels holds no index twice,
  // and a shifted or mirrored picture cannot pass for the right one. The seed sets the start: seed
  // 1 gives 1, 8, 15 and so on.
  for (int i = 0; i < dw * dh; ++i) frame->data.push_back(static_cast<std::uint8_t>((i * 7 + seed) % 256));
  return frame;
}

qz::JmpRecord Record(const std::map<int, qz::BmpArray>& animations, int blue) {
  qz::Jmp picture;
  picture.colorTable = qz::VKColor::NewTable();
  // The first channel equals the index, and the last is the same throughout a picture. The body
  // uses 9 and the clothes 77, so a colour taken from the wrong picture shows up in the
  // comparison.
  for (int i = 0; i < 256; ++i) *picture.colorTable[static_cast<std::size_t>(i)] = qz::VKColor(i, (i * 3) % 256, blue);
  // An animation's number is its position in the list, so ids must stay below 80. Positions that
  // get no frames stay empty.
  picture.bmps.resize(80);
  for (const auto& [id, frames] : animations) picture.bmps[static_cast<std::size_t>(id)] = std::make_shared<qz::BmpArray>(frames);
  return qz::JmpWriter::Write(picture);
}

// Both conversions go by length and not by a terminator, so the zero bytes in a pack survive.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes Read(const fs::path& path) {
  const std::string text = testsupport::ReadFile(path);
  return Bytes(text.begin(), text.end());
}

// Each test has its own directory with one pack at jma/JMA_00003.jmxa, which qzpack reads as a
// separate process. The same bytes stay in the pack member, so that Decode and the damaged copies
// can start from them.
class JmaCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = testsupport::BinDir() / "qzpack";
    // Skipping inside SetUp also keeps the test body from running, so no test has to check for the
    // program itself.
    if (!fs::exists(program)) GTEST_SKIP() << "qzpack is not built at " << program;
    // Body 1001 and clothes 2001, both 12 x 10 frames; clothes use 64-79
    // (tinted), 20 and 250 (not copied) and 50 (a skin index: body colour).
    const auto body = Record({{4, {Frame(12, 10, 1, 2, 9, 7, 1), Frame(12, 10, 0, 0, 12, 10, 3)}}, {12, {Frame(12, 10, 3, 3, 4, 4, 5)}}}, 9);
    auto clothesFrame = [](int seed) {
      auto frame = Frame(12, 10, 2, 4, 6, 3, 0);
      const std::uint8_t values[] = {64, 70, 79, 20, 250, 50, 0, 65};
      // Eight values are dealt round the 18 pixels of the 6 x 3 block. The seed moves the starting
      // point, so the frames differ: seed 0 begins with 64 and seed 3 with 20.
      for (std::size_t i = 0; i < frame->data.size(); ++i) frame->data[i] = values[(i + static_cast<std::size_t>(seed)) % 8];
      return frame;
    };
    const auto clothes = Record({{4, {clothesFrame(0), clothesFrame(3)}}, {12, {clothesFrame(5)}}}, 77);
    // The order given here is the order of the index, so the body's entry starts at byte 2 and the
    // clothes' at byte 95. The list test and the damaged packs rely on those positions.
    pack = qz::JmpWriter::WritePack(3, {{qz::ERolePart::Body, 1001, body}, {qz::ERolePart::Clothes, 2001, clothes}});
    testsupport::WriteFile(dir / "jma" / "JMA_00003.jmxa", Text(pack));
  }
  // Runs qzpack through the shell from inside dir, so paths in the arguments are relative to it.
  // The arguments are not quoted here, and a path that may contain spaces must bring its own
  // quotes. out and err describe the latest run only. The result is the exit code, or -1 if the
  // shell did not end normally.
  int Run(const std::string& arguments) {
    const std::string command = "cd '" + dir.path().string() + "' && '" + program.string() + "' " + arguments +
                                " </dev/null >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    out = testsupport::ReadFile(dir / "stdout.txt");
    err = testsupport::ReadFile(dir / "stderr.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  engine::DecodedImage Png(const std::string& name) { return engine::ImageCodec::DecodePng(Read(dir / name)); }

  testsupport::TempDir dir;
  fs::path program;
  Bytes pack;
  std::string out, err;
};

TEST_F(JmaCommandTest, ListShowsEachEntryWithItsAnimations) {
  ASSERT_EQ(Run("jma list jma/JMA_00003.jmxa"), 0) << err;
  const std::size_t bodySize = U(pack, 2 + 9, 4);
  // The records start right behind the index of two entries, at 2 + 2 * 93 = 188, and the clothes
  // record follows the body's without a gap.
  EXPECT_EQ(out, "Body 1001 3 188 " + std::to_string(bodySize) + " 4:2 12:1\nClothes 2001 3 " +
                     std::to_string(188 + bodySize) + " " + std::to_string(U(pack, 95 + 9, 4)) + " 4:2 12:1\n");
  ASSERT_EQ(Run("jma list --json jma/JMA_00003.jmxa"), 0) << err;
  const auto json = nlohmann::json::parse(out);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[1]["part"], "Clothes");
  // Animation numbers are keys of a JSON object and therefore strings.
  EXPECT_EQ(json[1]["animations"]["4"], 2);
}

TEST_F(JmaCommandTest, RenderedFramesMatchAnIndependentReadingPixelForPixel) {
  const DecodedPicture body = Decode(pack, 1, 1001), clothes = Decode(pack, 4, 2001);
  struct Case {
    int animation, frame, tint2;
  };
  // The cases cover a tint that adds nothing, tints that push channels both ways, a second
  // animation, and a frame past the end. In 174444444 the digits 1 and 7 reach both ends of the
  // clamp on clothes colour 64, which is (64, 192, 77): 64 - 75 becomes 5 and 192 + 75 becomes
  // 250.
  for (const Case& c : {Case{4, 0, 444444444}, Case{4, 1, 924444444}, Case{12, 0, 174444444}, Case{12, 5, 444444444}}) {
    // Only the second of the five tints varies, because it is the one that Colours applies to the
    // clothes block 64-79. The others keep digit 4 throughout.
    const std::string args = "jma render jma out.png --body 1001 --clothes 2001 --tints 444444444," + std::to_string(c.tint2) +
                             ",444444444,444444444,444444444 --animation " + std::to_string(c.animation) + " --frame " +
                             std::to_string(c.frame);
    ASSERT_EQ(Run(args), 0) << err;
    const engine::DecodedImage image = Png("out.png");
    ASSERT_EQ(image.width, 12);
    ASSERT_EQ(image.height, 10);
    Bytes rgb;
    // The decoded picture has four bytes per pixel and Expected gives three, so alpha is dropped
    // and not compared.
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) rgb.insert(rgb.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(i), image.pixels.begin() + static_cast<std::ptrdiff_t>(i + 3));
    // A frame number past the end shows the last frame: frame 5 of animation 12, which has one
    // frame, becomes 0.
    const int shownFrame = std::min(c.frame, static_cast<int>(body.animations.at(c.animation).size()) - 1);
    const Bytes expected = Expected(body, clothes, c.animation, shownFrame, c.tint2);
    ASSERT_EQ(rgb.size(), expected.size());
    // Looking for the first differing byte gives one message with its pixel and channel, where
    // separate checks could print up to 360.
    std::size_t differ = 0;
    while (differ < rgb.size() && rgb[differ] == expected[differ]) ++differ;
    EXPECT_EQ(differ, rgb.size()) << args << ": first difference at pixel " << differ / 3 << " channel " << differ % 3
                                  << ": " << int(rgb[differ < rgb.size() ? differ : 0]) << " instead of "
                                  << int(expected[differ < rgb.size() ? differ : 0]);
  }
}

TEST_F(JmaCommandTest, TheAtlasHoldsEveryFrameWhereItsRectanglesSay) {
  ASSERT_EQ(Run("jma render jma atlas.png --body 1001 --clothes 2001 --atlas"), 0) << err;
  const engine::DecodedImage atlas = Png("atlas.png");
  const auto json = nlohmann::json::parse(testsupport::ReadFile(dir / "atlas.json"));
  EXPECT_EQ(json["width"], atlas.width);
  EXPECT_EQ(json["format"], 7);
  // One rectangle for each composite frame: two of animation 4 and one of animation 12.
  ASSERT_EQ(json["rects"].size(), 3u);
  const DecodedPicture body = Decode(pack, 1, 1001), clothes = Decode(pack, 4, 2001);
  for (const auto& rect : json["rects"]) {
    // A key is animation * 100 + frame, so 1200 means frame 0 of animation 12.
    const int key = rect["key"];
    const Bytes frame = Expected(body, clothes, key / 100, key % 100, 444444444);
    const double u = rect["uv"][0], v = rect["uv"][1], w = rect["uv"][2], h = rect["uv"][3];
    // The uv values are fractions of the atlas size. Adding 0.5 before the cut to int rounds to
    // the nearest pixel, so a product of 11.9999 gives 12 and not 11.
    const int width = static_cast<int>(w * atlas.width + 0.5), height = static_cast<int>(h * atlas.height + 0.5);
    const int left = static_cast<int>(u * atlas.width + 0.5);
    const int top = atlas.height - static_cast<int>(v * atlas.height + 0.5) - height;  // uv y counts from the bottom
    EXPECT_EQ(height, rect["height"]);
    // The rectangle's centre lies offset from the 12 x 10 frame's centre.
    const int frameLeft = static_cast<int>(rect["offset"][0].get<double>() + 6 - width / 2.0);
    // 6 and 5 are half the frame's size. Taking off half the rectangle turns its centre into its
    // top left corner: height 10 with offset 0 gives 0 + 5 - 5 = 0.
    const int frameTop = static_cast<int>(rect["offset"][1].get<double>() + 5 - height / 2.0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::size_t in = 3 * static_cast<std::size_t>((frameTop + y) * 12 + frameLeft + x);
        const std::size_t at = 4 * static_cast<std::size_t>((top + y) * atlas.width + left + x);
        // The atlas keeps 5, 6 and 5 bits of red, green and blue, so the expected channels lose
        // their low bits first: 77 & 0xF8 is 72.
        EXPECT_EQ(atlas.pixels[at], frame[in] & 0xF8) << key << " at " << x << "," << y;
        EXPECT_EQ(atlas.pixels[at + 1], frame[in + 1] & 0xFC) << key << " at " << x << "," << y;
        EXPECT_EQ(atlas.pixels[at + 2], frame[in + 2] & 0xF8) << key << " at " << x << "," << y;
      }
  }
}

TEST_F(JmaCommandTest, TheSheetHasARowPerAnimationAndKeysBesideIt) {
  ASSERT_EQ(Run("jma render jma sheet.png --body 1001 --sheet"), 0) << err;
  const engine::DecodedImage sheet = Png("sheet.png");
  // Two frames of 12 pixels across and two animations of 10 pixels down. Animation 12 has one
  // frame, so the second cell of its row holds no key.
  EXPECT_EQ(sheet.width, 24);
  EXPECT_EQ(sheet.height, 20);
  const auto json = nlohmann::json::parse(testsupport::ReadFile(dir / "sheet.json"));
  std::vector<int> keys;
  for (const auto& frame : json["frames"]) keys.push_back(frame["key"]);
  EXPECT_EQ(keys, (std::vector<int>{400, 401, 1200}));
}

TEST_F(JmaCommandTest, CreateBuildsAPackFromStripsAndRecords) {
  // A strip of two 3 x 2 frames with a red and a blue pixel; a record file.
  engine::DecodedImage strip{3, 4, engine::TextureFormat::RGBA32, Bytes(3 * 4 * 4, 0)};
  // Writes one RGBA pixel, with y counted from the top of the strip. Rows 0 and 1 are the first
  // frame, so the pixel set at y = 3 falls in the second.
  auto set = [&](int x, int y, std::array<std::uint8_t, 4> c) { std::memcpy(&strip.pixels[static_cast<std::size_t>(4 * (y * 3 + x))], c.data(), 4); };
  set(1, 0, {200, 10, 10, 255});
  set(2, 3, {10, 10, 200, 255});
  testsupport::WriteFile(dir / "src" / "walk.png", Text(engine::ImageCodec::EncodePng(strip)));
  const qz::JmpRecord stand = Record({{0, {Frame(3, 2, 0, 0, 3, 2, 100)}}}, 5);
  testsupport::WriteFile(dir / "src" / "stand.jmp", Text(stand.bytes));
  testsupport::WriteFile(dir / "src" / "hero.json",
                         R"({"part": "Clothes", "picId": 2324, "animations": {"4": {"strip": "walk.png", "frames": 2}, "12": {"record": "stand.jmp"}}})");
  ASSERT_EQ(Run("jma create out --package 7 src/hero.json"), 0) << err;
  const Bytes created = Read(dir / "out" / "JMA_00007.jmxa");
  ASSERT_EQ(Run("jma list out/JMA_00007.jmxa"), 0) << err;
  // The index with its single entry ends at 2 + 93 = 95, which is where the only record begins.
  EXPECT_EQ(out.substr(0, 18), "Clothes 2324 7 95 ");
  EXPECT_NE(out.find(" 4:2 12:1\n"), std::string::npos) << out;
  const DecodedPicture hero = Decode(created, 4, 2324);
  const DecodedFrame& first = hero.animations.at(4).at(0);
  // The frame's one opaque pixel is at (1, 0), so the stored block is cut down to 1 x 1 at that
  // place and the transparent rest is left out.
  EXPECT_EQ(std::tie(first.x, first.y, first.w, first.h), std::make_tuple(1, 0, 1, 1));
  EXPECT_EQ(first.pixels, (Bytes{65})) << "clothes colours start at 64, after green";
  EXPECT_EQ(hero.colours[65], (std::array<int, 3>{200, 10, 10}));
  // Blue occurs only in the second frame, yet gets the next index after red, because all frames of
  // a picture share one palette.
  EXPECT_EQ(hero.colours[66], (std::array<int, 3>{10, 10, 200}));
  // The frame from the record file keeps all of its 3 x 2 = 6 indices.
  EXPECT_EQ(hero.animations.at(12).at(0).pixels.size(), 6u);

  ASSERT_EQ(Run("jma create idx --package 7 --index-only src/hero.json"), 0) << err;
  const Bytes index = Read(dir / "idx" / "JMA_00007.jmxa");
  // The addresses and sizes in it are still those of the full pack.
  EXPECT_EQ(index, Bytes(created.begin(), created.begin() + 95)) << "the same index, without the records";
}

TEST_F(JmaCommandTest, BadInputFailsWithOneLineAndLeavesNothing) {
  // 100 bytes hold the whole first entry, which ends at byte 95, and 5 bytes of the second. That
  // is why entry 1 is the one named.
  Bytes truncated(pack.begin(), pack.begin() + 100);
  testsupport::WriteFile(dir / "bad" / "JMA_00003.jmxa", Text(truncated));
  Bytes outside = pack;
  // With both low bytes at FF the size is at least 65535, which reaches past the end of the pack.
  outside[2 + 9] = 0xFF, outside[2 + 10] = 0xFF;  // the body record's size
  testsupport::WriteFile(dir / "outside" / "JMA_00003.jmxa", Text(outside));
  Bytes frameTable = pack;
  // The frame table starts 14 bytes into the record, and a row holds its pixel offset at byte 24.
  // The index stays valid, so the fault can only be found by looking into the record.
  const std::size_t bodyAt = U(pack, 2 + 5, 4);
  frameTable[bodyAt + 14 + 24] = 0xF0;  // the first frame's pixel block offset
  frameTable[bodyAt + 14 + 25] = 0xFF;
  testsupport::WriteFile(dir / "table" / "JMA_00003.jmxa", Text(frameTable));
  // Five rows cannot be divided into two frames of equal height.
  engine::DecodedImage strip{2, 5, engine::TextureFormat::RGBA32, Bytes(2 * 5 * 4, 255)};
  testsupport::WriteFile(dir / "src" / "odd.png", Text(engine::ImageCodec::EncodePng(strip)));
  testsupport::WriteFile(dir / "src" / "odd.json", R"({"part": "Body", "picId": 5, "animations": {"8": {"strip": "odd.png", "frames": 2}}})");

  // Every one of the words must appear in the error line. output is a file that must not exist
  // after the failure, and is empty for commands that write none.
  struct Case {
    std::string arguments;
    std::vector<std::string> words;
    std::string output;
  };
  const Case cases[] = {
      {"jma list bad/JMA_00003.jmxa", {"bad/JMA_00003.jmxa", "truncated", "entry 1"}, ""},
      {"jma list outside/JMA_00003.jmxa", {"outside/JMA_00003.jmxa", "entry 0 (Body 1001)", "outside the pack"}, ""},
      {"jma list table/JMA_00003.jmxa", {"table/JMA_00003.jmxa", "entry 0 (Body 1001)", "pixel block"}, ""},
      {"jma render table out.png --body 1001 --atlas", {"JMA_00003.jmxa", "entry 0 (Body 1001)"}, "out.png"},
      {"jma create made --package 1 src/odd.json", {"src/odd.json", "animation 8", "not a multiple of 2 frames"}, "made/JMA_00001.jmxa"},
      {"jma render jma out.png --body 999 --animation 4", {"no picture Body 999"}, "out.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.arguments), 1) << c.arguments;
    // A single newline means that the fault is reported once, on one line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    for (const std::string& word : c.words) EXPECT_NE(err.find(word), std::string::npos) << c.arguments << ": " << err;
    if (!c.output.empty()) {
      EXPECT_FALSE(fs::exists(dir / c.output)) << c.output;
    }
  }
  // Asking for a sheet and an atlas together is a usage error and exits with 2, while faulty input
  // exits with 1.
  EXPECT_EQ(Run("jma render jma out.png --body 1001 --sheet --atlas"), 2);
}

}  // namespace

namespace {

// The sample game's character pack and the built-in pack are what
// "qzpack jma create" builds from the strips beside them.
TEST_F(JmaCommandTest, TheCommittedPacksAreBuiltFromTheSampleStrips) {
  const fs::path characters = testsupport::SourceDir() / "content" / "sample-characters";
  // The quotes keep a source path with spaces in one piece, since Run hands the arguments to the
  // shell.
  const std::string entries = "'" + (characters / "body.json").string() + "' '" + (characters / "clothes.json").string() + "'";
  ASSERT_EQ(Run("jma create sample --package 101 " + entries), 0) << err;
  // The comparison is byte for byte, so a change to the strips, the JSON files or the writer's
  // output also means building both committed packs again.
  EXPECT_EQ(Read(dir / "sample" / "JMA_00101.jmxa"),
            Read(testsupport::SourceDir() / "content" / "sample" / "pictures" / "Jma" / "Jma" / "JMA_00101.jmxa"));
  // The package number is stored in the index, so the same two pictures give different bytes here
  // than under 101.
  ASSERT_EQ(Run("jma create first --package 0 " + entries), 0) << err;
  EXPECT_EQ(Read(dir / "first" / "JMA_00000.jmxa"), Read(testsupport::SourceDir() / "builtin" / "FirstPack" / "JMA_FIRSTPACK.bytes"));
}

}  // namespace
