// What scripts see of the texture manager, the atlas manager and the
// engine's textures.
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Texture2D.h"
#include "engine/ui/RawImage.h"
#include "lua/LuaTestHost.h"
#include "textures/QZAtlasManager.h"
#include "textures/TextureManager.h"
#include "textures/formats/PicturePack.h"

namespace {

namespace fs = std::filesystem;
using TM = qz::TextureManager;

class TextureBindingTest : public ::testing::Test {
 protected:
  // The texture manager is static, so it is reset before as well as after a test. The record is
  // 2x1 pixels of three bytes, which makes the six bytes 1 to 6. The same record goes into both
  // packs, as bg.jpg and as icon.png.
  void SetUp() override {
    TM::Reset();
    qz::PictureRecord record{static_cast<int>(engine::TextureFormat::RGB24), 2, 1, {1, 2, 3, 4, 5, 6}};
    auto bytes = qz::PicturePack::Write({{"bg.jpg", record}});
    fs::create_directories(host_.data().path() / "ETCJmg");
    testsupport::WriteFile(host_.data().path() / "ETCJmg" / "a.jmg", std::string(bytes.begin(), bytes.end()));
    auto alpha = qz::PicturePack::Write({{"icon.png", record}});
    fs::create_directories(host_.data().path() / "ETCPmg");
    testsupport::WriteFile(host_.data().path() / "ETCPmg" / "a.pmg", std::string(alpha.begin(), alpha.end()));
  }
  void TearDown() override {
    TM::Reset();
    qz::QZAtlasManager::LoadAtlasCallback("Atlas", nullptr, {});
    // One test sets this static flag from a script, and the same test starts by expecting false,
    // so it has to be put back.
    qz::QZAtlasManager::initialized = false;
  }
  luatest::LuaTestHost host_;
};

TEST_F(TextureBindingTest, ScriptsReadWhatATextureHolds) {
  // Scripts name a picture without its extension, and the manager's dictionary uses that same
  // short key.
  host_.Run("TextureManager.Init() t = TextureManager.GetJpg(ETextureUseType.UI, 'bg')");
  EXPECT_EQ(host_.Eval("return t.width .. 'x' .. t.height .. ' ' .. t.format"), "2x1 3");
  EXPECT_EQ(host_.Eval("return t.filterMode == Engine.FilterMode.Point"), "true");
  EXPECT_EQ(host_.Eval("return t.mipMapBias"), "1");
  EXPECT_EQ(host_.Eval("local d = t:GetRawTextureData() return #d .. ':' .. d:byte(1) .. ',' .. d:byte(6)"), "6:1,6");
  // Six bytes fill the 2x1 picture exactly. Lua counts bytes from 1, so byte 4 is the first of the
  // second pixel and now reads 8.
  host_.Run("t:LoadRawTextureData(string.char(9, 9, 9, 8, 8, 8)) t.filterMode = Engine.FilterMode.Trilinear");
  EXPECT_EQ(host_.Eval("return t:GetRawTextureData():byte(4)"), "8");
  // The script holds the manager's own texture and not a copy, so its change of filter mode shows
  // on the C++ side.
  EXPECT_EQ(TM::textureAssetDic.at("bg")->texture->filterMode(), engine::FilterMode::Trilinear);
  // Five bytes are too few for a six-byte picture and raise an error.
  EXPECT_NE(host_.ErrorOf("t:LoadRawTextureData('short')"), "");
  EXPECT_NE(host_.ErrorOf("t.width = 5"), "");
  EXPECT_EQ(host_.Eval("return TextureManager.JMG_PACKEDNAME .. TextureManager.PMG_PACKEDNAME"), "ETCJmgETCPmg");
  EXPECT_EQ(host_.Eval("return ETextureUseType.Role"), "6");
}

TEST_F(TextureBindingTest, ScriptsPutAlphaPicturesOnWidgets) {
  auto object = engine::GameObject::Create("icon");
  auto* widget = object->AddComponent<engine::ui::RawImage>();
  // The widget was made in C++, so it is pushed through the type registry and stored as a global
  // for the scripts to use.
  qz::PushValue(host_.state().registry(), host_.state().L(), widget);
  lua_setglobal(host_.state().L(), "widget");
  host_.Run("TextureManager.Init() TextureManager.SetPng(ETextureUseType.UI, 'icon', widget)");
  ASSERT_TRUE(widget->texture());
  EXPECT_EQ(widget->texture()->name(), "icon");
  // The callback gets true for a picture that was found and false for one that was not. Both
  // answers are read without stepping the loop, so they must have arrived by the time Run returns.
  // A nil widget is accepted without an error.
  host_.Run("answers = {} "
            "TextureManager.SetPngByCallBack(ETextureUseType.Scene, 'icon', widget, function(ok) answers[#answers + 1] = ok end) "
            "TextureManager.SetPngByCallBack(ETextureUseType.UI, 'nothing', widget, function(ok) answers[#answers + 1] = ok end) "
            "TextureManager.SetPng(ETextureUseType.UI, 'icon', nil)");
  EXPECT_EQ(host_.Eval("return tostring(answers[1]) .. ' ' .. tostring(answers[2])"), "true false");
  // The icon was set on the widget once for UI and once for Scene, which makes two users; the call
  // with nil adds none.
  EXPECT_EQ(TM::textureAssetDic.at("icon")->users.size(), 2u);
}

TEST_F(TextureBindingTest, ScriptsDrawBitmapBandsIntoTexturesTheyMake) {
  // A bitmap one pixel wide and four rows high at 24 bits. A row is 3 bytes padded to 4, so the
  // pixels take 16 bytes, and with 14 + 40 = 54 bytes of headers the file is 70. u32 writes a zero
  // top byte, so it only suits values below 16777216.
  const std::string bmp =
      "local function u32(v) return string.char(v % 256, math.floor(v / 256) % 256, math.floor(v / 65536) % 256, 0) end "
      "local function u16(v) return string.char(v % 256, math.floor(v / 256)) end "
      "bytes = 'BM' .. u32(70) .. u32(0) .. u32(54) .. u32(40) .. u32(1) .. u32(4) .. u16(1) .. u16(24) "
      ".. u32(0) .. u32(16) .. u32(0) .. u32(0) .. u32(0) .. u32(0) "
      ".. string.char(1,1,1,0, 2,2,2,0, 3,3,3,0, 4,4,4,0)";
  host_.Run(bmp);
  EXPECT_EQ(host_.Eval("local d = TextureManager.BmpLoader:LoadSimpleBmpData(bytes) return d.height"), "4");
  EXPECT_EQ(host_.Eval("local i = TextureManager.BmpLoader:LoadBMP(bytes):ToRGB24() return i.format"), "3");
  host_.Run("TextureManager.BmpLoader = BMPLoader.New() TextureManager.BmpLoader.ReadPaletteAlpha = true");
  EXPECT_TRUE(TM::BmpLoader->ReadPaletteAlpha);
  // The band is 1x2 in format 3, so a row is three bytes and byte 4 starts the second row, where
  // the 9s are.
  host_.Run("band = Engine.Texture2D.New(1, 2, 3, false) TextureManager.DrawTexture(band, string.char(7,7,7, 9,9,9))");
  EXPECT_EQ(host_.Eval("return band:GetRawTextureData():byte(4)"), "9");
  EXPECT_EQ(host_.Eval("return TextureManager.GetSimpleBmpData(ETextureUseType.UI, 'none')"), "nil");
}

TEST_F(TextureBindingTest, ScriptsReachTheAtlasManager) {
  EXPECT_EQ(host_.Eval("return QZAtlasManager.initialized"), "false");
  host_.Run("QZAtlasManager.initialized = true");
  EXPECT_TRUE(qz::QZAtlasManager::initialized);
  // Adding a name with a nil atlas still records the name, but looking up a sprite then gives nil
  // by method, by index and through the static Get.
  host_.Run("atlas = QZAtlasManager.New() atlas:Add('Common', nil)");
  EXPECT_EQ(host_.Eval("return #atlas.atlasNames .. ' ' .. atlas.atlasNames[1]"), "1 Common");
  EXPECT_EQ(host_.Eval("return atlas:Item('x')"), "nil");
  EXPECT_EQ(host_.Eval("return atlas['x']"), "nil");
  EXPECT_EQ(host_.Eval("return QZAtlasManager.Get('Common', 'x')"), "nil");
  // Only the presence of Initialize is checked; it is not called here.
  EXPECT_EQ(host_.Eval("return type(QZAtlasManager.Initialize)"), "function");
}

}  // namespace
