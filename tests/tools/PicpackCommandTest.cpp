// qzpack picpack and qzpack atlas, run as programs on pictures that
// ImageMagick writes, read back through the texture manager and extract.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/AssetBundle.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/render/GLTextureFormat.h"
#include "engine/render/GraphicsCaps.h"
#include "engine/render/HeadlessContext.h"
#include "engine/ui/RawImage.h"
#include "support/TestSupport.h"
#include "textures/QZAtlasManager.h"
#include "textures/TextureManager.h"
#include "textures/formats/PictureCodec.h"
#include "textures/formats/PicturePack.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using TM = qz::TextureManager;

// A file that cannot be opened gives empty bytes and no error. Compare then reports the largest
// difference, so a missing picture cannot pass.
Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream closes when the function returns, so the file is complete before a program is started
// on it.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Works with two folders: commands run and leave their files in dir_, while data_ is the
// persistent data folder given to the engine. A pack made in dir_ has to be copied over by Install
// before the texture manager can use it.
class PicpackCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = testsupport::BinDir() / "qzpack";
    if (!fs::exists(program_)) GTEST_SKIP() << "qzpack is not built at " << program_;
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is missing";
    // Opaque pictures of odd sizes (partial compression blocks) and one with alpha.
    Magick("-size 37x21 gradient:orange-navy -depth 8 PNG24:gradient.png");
    Magick("-size 24x20 radial-gradient:white-darkgreen -depth 8 PNG24:radial.png");
    // PNG32 keeps the alpha channel and PNG24 leaves it out, whatever the picture contains. The
    // colours are quoted because the shell would otherwise act on their parentheses.
    Magick("-size 18x14 gradient:'rgba(255,0,0,0.2)'-'rgba(0,0,255,1.0)' -depth 8 PNG32:glass.png");
    engine::Application::SetPersistentDataPath(data_.path());
    // The manager's state is static, so it is reset before and after each test to keep pictures of
    // one test out of the next.
    TM::Reset();
  }
  void TearDown() override { TM::Reset(); }

  void Magick(const std::string& arguments) {
    std::string command = "cd '" + dir_.path().string() + "' && convert " + arguments + " 2>&1";
    // A failed ASSERT leaves only this helper. The test that called it is marked as failed but
    // carries on.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // The picture's RGBA bytes as ImageMagick reads them (rows top down).
  Bytes MagickPixels(const std::string& picture) {
    // The raw output has no header, just four bytes per pixel. It is written beside the picture,
    // so a name such as out/glass.png puts it in the out folder.
    Magick("'" + picture + "' -depth 8 rgba:'" + picture + ".rgba'");
    return ReadBytes(dir_.path() / (picture + ".rgba"));
  }
  // The arguments reach the shell as they are, so names with unusual characters need quotes from
  // the caller. out_ and err_ are replaced by each run, and -1 means that the shell did not end
  // normally.
  int Run(const std::string& arguments) {
    std::string command = "cd '" + dir_.path().string() + "' && '" + program_.string() + "' " + arguments +
                          " </dev/null >stdout.txt 2>stderr.txt";
    int status = std::system(command.c_str());
    out_ = testsupport::ReadFile(dir_.path() / "stdout.txt");
    err_ = testsupport::ReadFile(dir_.path() / "stderr.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Installs a pack where the client's picture update puts it.
  void Install(const std::string& pack) {
    // The extension alone decides: .pmg goes to the folder for pictures with alpha, anything else
    // to the other one.
    const bool alpha = fs::path(pack).extension() == ".pmg";
    fs::path folder = data_.path() / (alpha ? TM::PMG_PACKEDNAME : TM::JMG_PACKEDNAME);
    fs::create_directories(folder);
    fs::copy_file(dir_.path() / pack, folder / pack, fs::copy_options::overwrite_existing);
  }

  testsupport::TempDir dir_;
  testsupport::TempDir data_;
  engine::FrameLoop loop_;
  fs::path program_;
  std::string out_, err_;
};

// Per-channel differences between two RGBA pictures of the same size.
struct Difference {
  int largest = 0;
  double mean = 0;
};

Difference Compare(const Bytes& a, const Bytes& b) {
  Difference d;
  // Pictures of different sizes, or empty ones, count as wholly different, so a failed read can
  // never look like a match.
  if (a.size() != b.size() || a.empty()) return {255, 255};
  long long sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int delta = std::abs(int(a[i]) - int(b[i]));
    d.largest = std::max(d.largest, delta);
    sum += delta;
  }
  d.mean = double(sum) / double(a.size());
  return d;
}

// A texture's pixels as RGBA rows from the top down, decoded on the CPU.
Bytes TopDownPixels(const engine::Texture2D& texture) {
  auto raw = texture.GetRawTextureData();
  // Wrapping the raw data as a picture record lets the CPU decoder read it without a graphics
  // context. If it cannot decode the format, the empty result makes Compare report 255.
  qz::PictureRecord record{static_cast<int>(texture.format()), texture.width(), texture.height(), Bytes(raw.begin(), raw.end())};
  auto picture = qz::PictureCodec::DecodeOnCpu(record);
  if (!picture) return {};
  return qz::PictureCodec::ToImage(*picture).pixels;
}

// Pictures in a .jmg pack are expected back fully opaque, so their reference pixels get alpha 255
// before the comparison.
Bytes Opaque(Bytes rgba) {
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return rgba;
}

// One pack format and how far its pixels may stray from the source. Both limits apply, so a few
// large errors at edges can be allowed without allowing a picture that is off everywhere.
struct RoundTripCase {
  const char* format;
  const char* extension;
  int largest;    // per-channel difference allowed anywhere
  double mean;    // and on average
};

class PicpackRoundTrip : public PicpackCommandTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(PicpackRoundTrip, PicturesComeBackThroughTheTextureManagerAndExtract) {
  const auto& c = GetParam();
  const bool alpha = std::string(c.extension) == ".pmg";
  const std::string pack = std::string("pack") + c.extension;
  // radial is in both lists, so an opaque picture is also tried in the formats with alpha. glass,
  // whose alpha varies, goes only into .pmg packs.
  const std::vector<std::string> pictures = alpha ? std::vector<std::string>{"glass", "radial"}
                                                  : std::vector<std::string>{"gradient", "radial"};
  std::string arguments = "picpack create " + pack + " --format " + c.format;
  for (const auto& picture : pictures) arguments += " " + picture + ".png";
  ASSERT_EQ(Run(arguments), 0) << err_;
  // The manager reads the copy under data_, while extract reads the pack left in dir_. The two
  // ways of reading are therefore checked separately.
  Install(pack);
  TM::Init();
  ASSERT_EQ(Run("picpack extract " + pack + " out"), 0) << err_;

  for (const auto& picture : pictures) {
    SCOPED_TRACE(picture);
    Bytes expected = MagickPixels(picture + ".png");
    if (!alpha) expected = Opaque(expected);
    std::shared_ptr<engine::Texture2D> texture;
    if (alpha) {
      // The alpha route delivers its texture to a widget, so a RawImage is created just to receive
      // it.
      auto object = engine::GameObject::Create("widget");
      auto* widget = object->AddComponent<engine::ui::RawImage>();
      TM::SetPng(qz::ETextureUseType::UI, picture, widget);
      texture = widget->texture();
    } else {
      texture = TM::GetJpg(qz::ETextureUseType::UI, picture);
    }
    ASSERT_TRUE(texture);
    // Both results are compared with ImageMagick's reading of the source picture and not with each
    // other, so a mistake common to both would still show.
    Difference read = Compare(TopDownPixels(*texture), expected);
    EXPECT_LE(read.largest, c.largest);
    EXPECT_LE(read.mean, c.mean);
    Difference extracted = Compare(MagickPixels("out/" + picture + ".png"), expected);
    EXPECT_LE(extracted.largest, c.largest);
    EXPECT_LE(extracted.mean, c.mean);
  }
}

// The limits follow the formats. The 8-bit formats must be exact. RGB565 has 32 levels of red
// about 8 apart, so the nearest is at most 4 away, and ARGB4444 has 16 levels 17 apart, so the
// nearest is at most 8 away. The block formats get wider limits because the pixels of a block
// share their colour data.
INSTANTIATE_TEST_SUITE_P(Formats, PicpackRoundTrip,
                         ::testing::Values(RoundTripCase{"rgba32", ".pmg", 0, 0}, RoundTripCase{"rgb24", ".jmg", 0, 0},
                                           RoundTripCase{"rgb565", ".jmg", 4, 2.5},
                                           RoundTripCase{"argb4444", ".pmg", 9, 5},
                                           RoundTripCase{"etc1", ".jmg", 48, 4},
                                           RoundTripCase{"astc4x4", ".pmg", 24, 2},
                                           RoundTripCase{"astc8x8", ".jmg", 48, 4}),
                         [](const auto& info) { return std::string(info.param.format); });

TEST_F(PicpackCommandTest, DefaultsAndTheListingName) {
  ASSERT_EQ(Run("picpack create opaque.jmg gradient.png radial.png"), 0) << err_;
  ASSERT_EQ(Run("picpack create alpha.pmg glass.png"), 0) << err_;
  ASSERT_EQ(Run("picpack list opaque.jmg"), 0) << err_;
  // The first record starts after the 2-byte count and two 32-byte entries, at 66. ETC stores
  // blocks of 4 x 4 pixels in 8 bytes: 37 x 21 rounds up to 10 x 6 blocks, or 480 bytes, and the
  // 10-byte header makes 490.
  EXPECT_EQ(out_.substr(0, out_.find('\n')), "gradient ETC_RGB4 37 21 66 490");
  ASSERT_EQ(Run("picpack list alpha.pmg --json"), 0) << err_;
  auto json = nlohmann::json::parse(out_);
  ASSERT_EQ(json.size(), 1u);
  EXPECT_EQ(json[0]["name"], "glass");
  EXPECT_EQ(json[0]["format"], "RGBA32");
  // The header's 10 bytes plus four for each pixel: 10 + 1008 = 1018.
  EXPECT_EQ(json[0]["size"], 10 + 18 * 14 * 4);
}

struct BadCreateCase {
  const char* what;
  const char* pictureName;
  const char* message;
};

class PicpackBadNames : public PicpackCommandTest, public ::testing::WithParamInterface<BadCreateCase> {};

TEST_P(PicpackBadNames, AreRefusedBeforeAnythingIsWritten) {
  // The copy is a valid picture, so its name is the only thing wrong with it.
  fs::copy_file(dir_.path() / "radial.png", dir_.path() / GetParam().pictureName);
  // The good picture comes first, so the check that bad.jmg does not exist shows that one bad name
  // stops the whole pack.
  EXPECT_EQ(Run(std::string("picpack create bad.jmg gradient.png '") + GetParam().pictureName + "'"), 1);
  EXPECT_NE(err_.find(GetParam().pictureName), std::string::npos) << err_;
  EXPECT_NE(err_.find(GetParam().message), std::string::npos) << err_;
  EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
  EXPECT_FALSE(fs::exists(dir_.path() / "bad.jmg"));
}

// The limit counts bytes of the whole file name, extension included. Twenty letters and .png make
// 24. The eight Chinese characters take three bytes each in UTF-8, so that name has 28 bytes
// though it is only 12 characters long.
INSTANTIATE_TEST_SUITE_P(Table, PicpackBadNames,
                         ::testing::Values(BadCreateCase{"24 bytes", "abcdefghijklmnopqrst.png", "longer than 23 bytes"},
                                           BadCreateCase{"no dot", "nodot", "no name before a"},
                                           BadCreateCase{"multibyte", "圖片圖片圖片圖片.png", "longer than 23 bytes"}));

// A pack of two RGB24 pictures with one fault made in its bytes.
struct BadPackCase {
  const char* what;
  // Changes the bytes of a good pack in place. It is a plain function pointer, so the lambdas in
  // the table cannot capture anything.
  void (*spoil)(Bytes& pack);
  const char* message;
};

class PicpackBadPacks : public PicpackCommandTest, public ::testing::WithParamInterface<BadPackCase> {};

TEST_P(PicpackBadPacks, ListAndExtractNameThePackTheEntryAndTheFault) {
  ASSERT_EQ(Run("picpack create good.jmg --format rgb24 gradient.png radial.png"), 0) << err_;
  Bytes pack = ReadBytes(dir_.path() / "good.jmg");
  GetParam().spoil(pack);
  WriteBytes(dir_.path() / "bad.jmg", pack);
  for (const char* action : {"list", "extract"}) {
    SCOPED_TRACE(action);
    // Only extract takes a target folder.
    EXPECT_EQ(Run(std::string("picpack ") + action + " bad.jmg" + (action[0] == 'e' ? " out" : "")), 1);
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    EXPECT_NE(err_.find("bad.jmg: entry "), std::string::npos) << err_;
    EXPECT_NE(err_.find(GetParam().message), std::string::npos) << err_;
    // Some cases damage entry 1 and leave entry 0 whole. Empty output shows that even then nothing
    // is listed or extracted before the fault is found.
    EXPECT_TRUE(out_.empty()) << out_;
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "out"));
}

void PutI32(Bytes& bytes, std::size_t at, std::int32_t value) {
  // The value goes through unsigned, so the bits of a negative number are stored as they are: -5
  // becomes FB FF FF FF.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

// An index entry has 32 bytes, with the record's position at 24 and its length at 28. Cutting the
// file at 54 leaves 20 bytes of entry 1, and a position of 1 << 30 or -5 lies outside the file.
// The first picture needs 10 + 37 * 21 * 3 = 2341 bytes, so a length of 100 is too short, and 6
// does not even hold the header.
INSTANTIATE_TEST_SUITE_P(
    Table, PicpackBadPacks,
    ::testing::Values(BadPackCase{"truncated index", [](Bytes& p) { p.resize(2 + 32 + 20); }, "truncated index"},
                      BadPackCase{"record outside", [](Bytes& p) { PutI32(p, 2 + 32 + 24, 1 << 30); }, "outside the file"},
                      BadPackCase{"negative position", [](Bytes& p) { PutI32(p, 2 + 24, -5); }, "outside the file"},
                      BadPackCase{"short record", [](Bytes& p) { PutI32(p, 2 + 28, 100); }, "needs"},
                      BadPackCase{"no header", [](Bytes& p) { PutI32(p, 2 + 28, 6); }, "shorter than its 10-byte header"}));

// Whether the graphics context that extract draws with can sample a format.
bool ContextSamples(engine::TextureFormat format) {
  // The context is made on the first call and kept for the rest of the run. The answer is only
  // useful if qzpack, a separate process, gets a context with the same abilities on this machine.
  static engine::render::HeadlessContext context;
  context.MakeCurrent();
  return engine::render::GLTextureFormat::For(format, engine::render::GraphicsCaps::Query()).CanShow();
}

using PixelAt = std::array<std::uint8_t, 4> (*)(int x, int y);  // y from the top of the picture

// 4 x 4 blocks of known colours, hand-built in formats picpack create does
// not write. Block rows count from the texture's row 0, the picture's bottom.
struct BlockCase {
  // The name without its extension is the entry's name in the pack, and so also the name of the
  // extracted file.
  const char* fileName;
  engine::TextureFormat format;
  Bytes block;
  PixelAt expected;
};

// The expected colours are given from the top while the blocks start at the bottom. The DXT1 index
// bytes 00 55 00 55 give rows red, blue, red, blue upwards, so the top row, y = 0, is blue. In the
// ETC2 block, base 15 expands to 255 and stays there after +2, while base 0 becomes 2.
const BlockCase kBlocks[] = {
    // DXT1: colour 0 red, colour 1 blue (RGB565); rows take colour 0, 1, 0, 1.
    {"stripes.dds", engine::TextureFormat::DXT1, {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0x00, 0x55},
     [](int, int y) { return y % 2 == 0 ? std::array<std::uint8_t, 4>{0, 0, 255, 255}
                                        : std::array<std::uint8_t, 4>{255, 0, 0, 255}; }},
    // ETC2 RGB, individual mode: left half base red, right half base blue (4-bit
    // bases 15 and 0), codeword table 0, every pixel's modifier +2 (clamped).
    {"halves.ktx", engine::TextureFormat::ETC2_RGB, {0xF0, 0x00, 0x0F, 0x00, 0, 0, 0, 0},
     [](int x, int) { return x < 2 ? std::array<std::uint8_t, 4>{255, 2, 2, 255}
                                   : std::array<std::uint8_t, 4>{2, 2, 255, 255}; }},
};

TEST_F(PicpackCommandTest, ExtractDecodesFormatsTheCreatorDoesNotWriteThroughTheRenderer) {
  std::vector<qz::PicturePack::Input> inputs;
  for (const auto& c : kBlocks) inputs.push_back({c.fileName, {static_cast<int>(c.format), 4, 4, c.block}});
  // Crunched data needs a decoder of its own, which no context has.
  inputs.push_back({"crunched.crn", {static_cast<int>(engine::TextureFormat::DXT1Crunched), 4, 4, Bytes(12, 1)}});
  // The pack is written with the library directly, because the create command does not offer these
  // formats.
  WriteBytes(dir_.path() / "blocks.jmg", qz::PicturePack::Write(inputs));
  // One skipped entry is enough for exit code 1, though the remaining entries are still extracted.
  EXPECT_EQ(Run("picpack extract blocks.jmg out"), 1);
  EXPECT_NE(err_.find("blocks.jmg: entry crunched: format DXT1Crunched: this graphics context cannot sample "
                      "DXT1Crunched textures; skipped"),
            std::string::npos)
      << err_;
  EXPECT_FALSE(fs::exists(dir_.path() / "out" / "crunched.png"));

  // Starts at 1 for the crunched entry. Each format that the local context cannot sample adds one,
  // so the test holds on machines with different graphics drivers.
  int skipped = 1;
  for (const auto& c : kBlocks) {
    const std::string name = fs::path(c.fileName).stem().string();
    SCOPED_TRACE(name);
    if (!ContextSamples(c.format)) {
      ++skipped;
      EXPECT_NE(err_.find("blocks.jmg: entry " + name + ": format "), std::string::npos) << err_;
      EXPECT_FALSE(fs::exists(dir_.path() / "out" / (name + ".png")));
      continue;
    }
    const Bytes pixels = MagickPixels("out/" + name + ".png");
    // The loop below reads through a bare pointer, so the size has to be right before it starts.
    ASSERT_EQ(pixels.size(), 4u * 4 * 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const auto* at = pixels.data() + (y * 4 + x) * 4;
        EXPECT_EQ((std::array<std::uint8_t, 4>{at[0], at[1], at[2], at[3]}), c.expected(x, y)) << x << "," << y;
      }
  }
  // Each skipped entry accounts for exactly one error line. If both block formats are skipped as
  // well, there are 3 lines and the summary says 0 of 3.
  EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), skipped) << err_;
  EXPECT_NE(out_.find("Extracted " + std::to_string(3 - skipped) + " of 3 pictures"), std::string::npos) << out_;
}

TEST_F(PicpackCommandTest, ExtractRefusesANameThatLeavesTheFolder) {
  qz::PictureRecord rgb{static_cast<int>(engine::TextureFormat::RGB24), 1, 1, Bytes{1, 2, 3}};
  auto pack = qz::PicturePack::Write({{"x.png", rgb}});
  // The name is written over the finished pack, inside entry 0, so whatever the writer does with
  // names plays no part in the result.
  std::memcpy(pack.data() + 3, "../../x.png", 11);
  WriteBytes(dir_.path() / "escape.jmg", pack);
  EXPECT_EQ(Run("picpack extract escape.jmg deep/out"), 1);
  // Checking the parent folder shows that the command stopped before it created any part of the
  // target path.
  EXPECT_FALSE(fs::exists(dir_.path() / "deep"));
}

TEST_F(PicpackCommandTest, UsageErrors) {
  // Mistakes in the command line exit with 2, while faulty pictures or packs exit with 1. Here
  // create is given a format it does not offer, then a pack name with the wrong extension, then no
  // pictures at all.
  EXPECT_EQ(Run("picpack create x.jmg --format dxt5 gradient.png"), 2);
  EXPECT_EQ(Run("picpack create x.png gradient.png"), 2);
  EXPECT_EQ(Run("picpack create x.jmg"), 2);
  EXPECT_EQ(Run("picpack --help"), 0);
  EXPECT_NE(out_.find("picpack extract PACK DIR"), std::string::npos);
}

TEST_F(PicpackCommandTest, AtlasPackGoesThroughABundleIntoTheAtlasManager) {
  // The two pictures differ in size and have one pure colour each, so a mixed-up sprite shows in
  // its rectangle and in its pixels.
  Magick("-size 20x30 xc:red -depth 8 PNG32:btn_ok.png");
  Magick("-size 40x10 xc:lime -depth 8 PNG32:bar.png");
  ASSERT_EQ(Run("atlas pack bundle/UI --name Common btn_ok.png bar.png"), 0) << err_;
  ASSERT_TRUE(fs::exists(dir_.path() / "bundle" / "UI" / "Common.png"));
  ASSERT_EQ(Run("bundle create --base bundle ui.unity3d bundle/UI/Common.png bundle/UI/Common.atlas"), 0) << err_;
  ASSERT_EQ(Run("bundle list ui.unity3d"), 0);
  // The .atlas file is listed as a data asset called Atlas and not under its file name. LoadAsset
  // below asks for it by that name.
  EXPECT_NE(out_.find("Atlas.asset\tdata asset"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("Common.atlas"), std::string::npos) << out_;

  // The type is registered before the bundle is opened, so that the data asset can be loaded as a
  // QZAtlasManager.
  qz::QZAtlasManager::RegisterAssetType();
  auto bundle = engine::AssetBundle::LoadFromFile(dir_.path() / "ui.unity3d");
  ASSERT_TRUE(bundle);
  auto atlas = std::dynamic_pointer_cast<qz::QZAtlasManager>(bundle->LoadAsset("Atlas"));
  ASSERT_TRUE(atlas);
  ASSERT_EQ(atlas->sprites.size(), 2u);
  // After this call the sprites are found through the static Get, by atlas name and picture name.
  qz::QZAtlasManager::LoadAtlasCallback("Atlas", atlas, {});
  auto ok = qz::QZAtlasManager::Get("Common", "btn_ok");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->rect().width, 20);
  EXPECT_EQ(ok->rect().height, 30);
  // The sprite's rectangle shows the sprite's own pixels.
  auto pixel = ok->texture()->GetPixel(static_cast<int>(ok->rect().x) + 5, static_cast<int>(ok->rect().y) + 5);
  // The sample lies 5 pixels inside the sprite's corner, so it cannot come from a neighbour or the
  // border. Pure red reads as 1 and 0 because GetPixel gives channels from 0 to 1.
  EXPECT_EQ(pixel.r, 1.0f);
  EXPECT_EQ(pixel.g, 0.0f);
  auto bar = qz::QZAtlasManager::Get("Common", "bar");
  ASSERT_TRUE(bar);
  auto green = bar->texture()->GetPixel(static_cast<int>(bar->rect().x) + 1, static_cast<int>(bar->rect().y) + 1);
  EXPECT_EQ(green.g, 1.0f);
  EXPECT_EQ(green.r, 0.0f);
  qz::QZAtlasManager::LoadAtlasCallback("Atlas", nullptr, {});
}

}  // namespace
