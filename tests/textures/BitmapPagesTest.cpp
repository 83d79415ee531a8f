// Bitmaps kept undecoded: band (page) decoding, the page export below the
// desktop folder, and bitmaps from the catalogue.
#include <gtest/gtest.h>

#include "textures/BMPLoader.h"
#include "textures/BmpBuilder.h"
#include "textures/TextureFixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using qz::ETextureUseType;
using texturetest::BmpBuilder;
using TM = qz::TextureManager;

// A 24-bit picture of width 2 whose stored row y holds the value y everywhere.
BmpBuilder RowNumbered(int height, std::uint16_t bits = 24) {
  BmpBuilder bmp{.width = 2, .height = height, .bits = bits};
  if (bits <= 8) {
    // The palette is a grey ramp, so index y decodes to y in all three colour channels and one
    // expected value serves the indexed and the direct colour depths alike.
    for (int i = 0; i < 256; ++i)
      bmp.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 255});
  }
  for (int y = 0; y < height; ++y) {
    // Stride includes the padding to four bytes: two 24-bit pixels fill 6 bytes of an 8-byte row,
    // and the last two stay zero.
    Bytes row(bmp.Stride(), 0);
    for (int x = 0; x < 2; ++x) {
      if (bits == 24) row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = static_cast<std::uint8_t>(y);
      if (bits == 32) row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = static_cast<std::uint8_t>(y);
      // Only five bits reach the blue channel, so row values repeat from row 32 on; the 16-bit
      // case below uses 30 rows and stays clear of that.
      if (bits == 16) row[x * 2] = static_cast<std::uint8_t>(y & 0x1F);  // blue channel
      if (bits == 8) row[x] = static_cast<std::uint8_t>(y);
    }
    bmp.pixels.insert(bmp.pixels.end(), row.begin(), row.end());
  }
  return bmp;
}

class BitmapPagesTest : public texturetest::TextureFixture {
 protected:
  // The base set-up resets the texture manager, so the desktop folder is set after it and cannot
  // be affected by that reset.
  void SetUp() override {
    TextureFixture::SetUp();
    TM::SetDesktopFolder(desktop_.path());
  }
  void TearDown() override {
    // The folder is static state of the manager and would otherwise still name this test's
    // desktop_ when the next test starts.
    TM::SetDesktopFolder({});
    TextureFixture::TearDown();
  }
  // A catalogue entry for a bitmap file (nothing in the client fills this catalogue).
  void AddBitmap(const std::string& name, const Bytes& bytes) {
    auto path = data_.path() / "bitmaps" / (name + ".bmp");
    texturetest::WriteBytes(path, bytes);
    TM::bmpInfos[name] = {path.string(), name, 0, static_cast<std::int32_t>(bytes.size())};
  }
  // Expected place of an exported page, with numbers counted from 1: "tall" and 1 give
  // Texture/tall/tall_1.bmp below the desktop folder.
  fs::path PageFile(const std::string& name, int number) {
    return desktop_.path() / "Texture" / name / (name + "_" + std::to_string(number) + ".bmp");
  }
  testsupport::TempDir desktop_;
};

struct BandCase {
  std::uint16_t bits;
  // page is the number of bands the picture is cut into and start the zero-based band to read, so
  // firstRow is start * (height / page): 3 * (64 / 4) = 48.
  int height, page, start;
  int firstRow;  // the stored row the band starts with
};

class BandDecoding : public BitmapPagesTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(BandDecoding, TakesTheBandsRowsInStorageOrder) {
  const auto& c = GetParam();
  auto data = qz::BMPLoader{}.LoadSimpleBmpData(RowNumbered(c.height, c.bits).Bytes());
  ASSERT_TRUE(data);
  // Integer division drops the remainder: 65 rows in 4 bands give 16 rows each, and stored row 64
  // belongs to no band.
  const int rows = c.height / c.page;
  Bytes band = c.bits == 24   ? TM::Read24Bitbytes(*data, c.start, c.page)
               : c.bits == 32 ? TM::Read32Bitbytes(*data, c.start, c.page)
               : c.bits == 16 ? TM::Read16Bitbytes(*data, c.start, c.page)
                              : TM::ReadIndexBytes(*data, c.start, c.page);
  // Bands come back as three bytes a pixel whatever the source depth, without row padding: 16 rows
  // of 2 pixels are 96 bytes, where the stored 24-bit rows take 128.
  ASSERT_EQ(band.size(), static_cast<std::size_t>(2 * rows * 3));
  for (int r = 0; r < rows; ++r) {
    std::uint8_t value = static_cast<std::uint8_t>(c.firstRow + r);
    // A decoded row is 6 bytes long. At 16 bits only blue was filled, and blue is the third byte
    // of a decoded pixel; at the other depths all channels are equal, so the first byte will do.
    std::uint8_t channel = c.bits == 16 ? band[r * 6 + 2] : band[r * 6];
    // The five-bit blue value is expected as it is, not stretched to the range 0 to 255.
    EXPECT_EQ(channel, c.bits == 16 ? (value & 0x1F) : value) << "row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BandDecoding,
                         ::testing::Values(BandCase{24, 64, 4, 0, 0}, BandCase{24, 64, 4, 3, 48},
                                           BandCase{32, 64, 4, 1, 16}, BandCase{16, 30, 3, 2, 20},
                                           BandCase{8, 64, 2, 1, 32}, BandCase{24, 65, 4, 3, 48}));

TEST_F(BitmapPagesTest, APageCountOfZeroOrABandOutsideGivesNothing) {
  auto data = qz::BMPLoader{}.LoadSimpleBmpData(RowNumbered(8).Bytes());
  // Zero bands would mean a division by zero, so the reader has to answer with no bytes before it
  // computes the band height.
  EXPECT_TRUE(TM::Read24Bitbytes(*data, 0, 0).empty());
  // With 4 bands the valid starts are 0 to 3, so 4 and -1 lie just outside on either side.
  EXPECT_TRUE(TM::Read24Bitbytes(*data, 4, 4).empty());
  EXPECT_TRUE(TM::Read24Bitbytes(*data, -1, 4).empty());
  EXPECT_TRUE(TM::GetSinglePicData(*data, data->picData, 0, 0).empty());
}

TEST_F(BitmapPagesTest, DrawingExportsEveryPageOnceNumberedFromTheTopThenDrawsTheBand) {
  AddBitmap("tall", RowNumbered(64).Bytes());
  auto data = TM::GetSimpleBmpData(ETextureUseType::UI, "tall");
  ASSERT_TRUE(data);
  EXPECT_EQ(data->name, "tall");
  // A second request under another use type returns the same object, so the undecoded data is
  // shared and not loaded again.
  EXPECT_EQ(TM::GetSimpleBmpData(ETextureUseType::Scene, "tall"), data);
  // The target has the size of one band, 64 / 4 = 16 rows, not of the whole picture.
  auto texture = engine::Texture2D::Create(2, 16, engine::TextureFormat::RGB24, false);
  TM::DrawSimpleBmp(texture.get(), data, 1, 4);

  for (int number = 1; number <= 4; ++number) {
    ASSERT_TRUE(fs::exists(PageFile("tall", number))) << number;
    auto page = qz::BMPLoader{}.LoadSimpleBmpData(texturetest::ReadBytes(PageFile("tall", number)));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->height, 16);
    // Page files keep the stored row layout: 16 rows of 8 bytes, padding included.
    EXPECT_EQ(page->picData.size(), 16u * 8);
    // Rows are stored bottom first, so page 1, the top of the picture, starts with stored row (4 -
    // 1) * 16 = 48 and page 4 with row 0.
    EXPECT_EQ(page->picData[0], (4 - number) * 16) << "page " << number << " starts with the wrong row";
  }
  auto drawn = texture->GetRawTextureData();
  // The drawn band is counted in storage order, unlike the page numbers: band 1 covers stored rows
  // 16 to 31, which is the content of page 3.
  EXPECT_EQ(drawn[0], 16);
  EXPECT_EQ(drawn[drawn.size() - 1], 31);

  // With the folder deleted, a repeated export would create it again. The second draw must not,
  // because bmpImages already lists the four pages.
  fs::remove_all(desktop_.path() / "Texture");
  TM::DrawSimpleBmp(texture.get(), data, 2, 4);
  EXPECT_FALSE(fs::exists(desktop_.path() / "Texture"));
  EXPECT_EQ(TM::bmpImages.size(), 4u);
  EXPECT_TRUE(TM::bmpImages.contains("/tall_4"));
}

TEST_F(BitmapPagesTest, PalettesAndMasksTravelIntoThePageFiles) {
  auto indexed = RowNumbered(6, 8);
  // Writes the colour count into the header explicitly instead of leaving it 0, which stands for
  // the full 2^bits.
  indexed.paletteColors = 256;
  AddBitmap("idx", indexed.Bytes());
  auto data = TM::GetSimpleBmpData(ETextureUseType::UI, "idx");
  auto texture = engine::Texture2D::Create(2, 3, engine::TextureFormat::RGB24, false);
  TM::DrawSimpleBmp(texture.get(), data, 0, 2);
  auto page = qz::BMPLoader{}.LoadBMP(texturetest::ReadBytes(PageFile("idx", 1)));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->height, 3);
  // Six rows in two pages give three rows each, and page 1 is the upper one. The grey palette
  // turns index 3 into the value 3.
  EXPECT_EQ(page->imageData[0], 3);  // the top band starts with stored row 3
}

TEST_F(BitmapPagesTest, AnExportThatCannotBeWrittenFailsToTheCaller) {
  AddBitmap("tall", RowNumbered(8).Bytes());
  auto data = TM::GetSimpleBmpData(ETextureUseType::UI, "tall");
  auto texture = engine::Texture2D::Create(2, 4, engine::TextureFormat::RGB24, false);
  // A plain file takes the folder's name, so no directory can be created below it and the export
  // has to fail.
  testsupport::WriteFile(desktop_.path() / "Texture", "a file where the folder should be");
  EXPECT_THROW(TM::DrawSimpleBmp(texture.get(), data, 0, 2), qz::PageExportError);
  // A failed export must not be recorded as done, or later draws would skip writing the pages.
  EXPECT_TRUE(TM::bmpImages.empty());
}

TEST_F(BitmapPagesTest, TheExportFollowsNoSymbolicLink) {
  AddBitmap("tall", RowNumbered(8).Bytes());
  auto data = TM::GetSimpleBmpData(ETextureUseType::UI, "tall");
  auto texture = engine::Texture2D::Create(2, 4, engine::TextureFormat::RGB24, false);
  testsupport::TempDir elsewhere;
  // The whole export folder is a link here; the draw must fail and leave the link's target empty.
  fs::create_directory_symlink(elsewhere.path(), desktop_.path() / "Texture");
  EXPECT_THROW(TM::DrawSimpleBmp(texture.get(), data, 0, 2), qz::PageExportError);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));

  // Removes the link itself, not the directory it points to, so that real folders can take its
  // place.
  fs::remove(desktop_.path() / "Texture");
  fs::create_directories(desktop_.path() / "Texture" / "tall");
  // This link dangles: victim does not exist, so it would appear only if the page were written
  // through the link.
  fs::create_symlink(elsewhere.path() / "victim", desktop_.path() / "Texture" / "tall" / "tall_2.bmp");
  TM::DrawSimpleBmp(texture.get(), data, 0, 2);
  EXPECT_FALSE(fs::exists(elsewhere.path() / "victim"));
  // The page replaces the link with a file of its own. This also depends on the failed draw above
  // not counting as an export, since a skipped one would leave the link in place.
  EXPECT_FALSE(fs::is_symlink(desktop_.path() / "Texture" / "tall" / "tall_2.bmp"));
}

TEST_F(BitmapPagesTest, ANameThatIsNoPlainFileNameIsNotExported) {
  auto data = qz::BMPLoader{}.LoadSimpleBmpData(RowNumbered(4).Bytes());
  // Set by hand, as the data does not come from the catalogue. Joined to the Texture folder, the
  // name would lead to "escape" directly below the desktop folder, which is the path checked at
  // the end.
  data->name = "../escape";
  auto texture = engine::Texture2D::Create(2, 2, engine::TextureFormat::RGB24, false);
  EXPECT_THROW(TM::DrawSimpleBmp(texture.get(), data, 0, 2), qz::PageExportError);
  EXPECT_FALSE(fs::exists(desktop_.path() / "escape"));
}

TEST_F(BitmapPagesTest, CatalogueBitmapsDecodeToRgb24AndMissesAreLogged) {
  AddBitmap("lamp_BG", RowNumbered(4).Bytes());
  // The lookup folds a name that starts with a small l to upper case, so the same file is also
  // entered under that spelling.
  TM::bmpInfos["LAMP_BG"] = TM::bmpInfos.at("lamp_BG");
  auto texture = TM::GetBmp(ETextureUseType::UI, "lamp_bg");  // folded to LAMP_BG
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->format(), engine::TextureFormat::RGB24);
  EXPECT_EQ(texture->height(), 4);
  EXPECT_TRUE(TM::textureAssetDic.contains("LAMP_BG"));
  testsupport::LogCapture log;
  EXPECT_FALSE(TM::GetSimpleBmpData(ETextureUseType::UI, "missing"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Get BmpData Fail !! missing Not Found"));
}

}  // namespace
