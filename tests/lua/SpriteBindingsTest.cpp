// What scripts reach of the character classes.
#include <gtest/gtest.h>

#include "LuaTestHost.h"
#include "sprites/JmpWriter.h"
#include "sprites/RolePicManager.h"

namespace {

// Builds the packed bytes of a picture in which only slot 12 has frames. Its three frames are 8x8
// with stored widths 2, 3 and 4, so a test can tell from dataWidth which frame it was handed.
qz::JmpRecord StandingRecord() {
  qz::Jmp picture;
  picture.colorTable = qz::VKColor::NewTable();
  *picture.colorTable[20] = qz::VKColor(100, 100, 100);
  picture.bmps.resize(80);
  auto frames = std::make_shared<qz::BmpArray>();
  for (int f = 0; f < 3; ++f) {
    auto frame = std::make_shared<qz::Bmp>();
    frame->width = 8, frame->height = 8, frame->dataWidth = 2 + f, frame->dataHeight = 2;
    // The stored height is 2, so dataWidth * 2 is one byte per stored pixel. The byte is 20, the
    // palette entry set to grey above.
    frame->data.assign(static_cast<std::size_t>(frame->dataWidth * 2), 20);
    frames->push_back(frame);
  }
  picture.bmps[12] = frames;
  return qz::JmpWriter::Write(picture);
}

class SpriteBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pack has to be on disk before a script calls RolePicManager.Init, so it is written here
    // and not in the tests.
    const auto pack = qz::JmpWriter::WritePack(1, {{qz::ERolePart::Body, 1001, StandingRecord()}});
    testsupport::WriteFile(host.data() / "Jma" / "JMA_00001.jmxa", std::string(pack.begin(), pack.end()));
  }
  // The role picture manager is static and outlives the fixture, so what one test loaded is
  // dropped before the next.
  void TearDown() override { qz::RolePicManager::Clear(); }
  luatest::LuaTestHost host;
};

TEST_F(SpriteBindingsTest, ColoursAndTintsReturnTheirTables) {
  // Components wrap at 256, so 300 becomes 300 - 256 = 44, and a red of 0 comes out as 8.
  EXPECT_EQ(host.Eval("local c = VKColor.New(0, 300, 255) return c.r .. ',' .. c.g .. ',' .. c.b"), "8,44,255");
  // The copy must be deep: writing 1 to the copy's red has to leave the tinted table's red at 100.
  EXPECT_EQ(host.Eval(R"(
    local t = {}
    for i = 1, 256 do t[i] = VKColor.New(100, 100, 100) end
    t = VKColor.Tint(t, 2, 123456789, 0, 0, 0, 0)
    local copy = VKColor.Copy(t, nil)
    copy[34].r = 1
    return t[34].g .. ',' .. t[34].b .. ',' .. t[34].r .. ',' .. #copy)"),
            "125,150,100,256");
  EXPECT_NE(host.ErrorOf("local c = VKColor.New() c.data = 'abc'"), "");
}

TEST_F(SpriteBindingsTest, PicturesFromThePacksAndTheirStaticHelpers) {
  // Frame 9 does not exist, and GetBmp answers with the last one: the width 4 is 2 + 2, frame
  // index 2.
  EXPECT_EQ(host.Eval(R"(
    RolePicManager.Init()
    local jmp = RolePicManager.Get(ERolePart.Body, 1001, {12})
    return jmp.width .. 'x' .. jmp.height .. ' ' .. jmp:GetAnimationFrameCount(12) .. ' ' .. jmp.picId .. ' ' ..
      jmp:GetBmp(12, 9).dataWidth)"),
            "8x8 3 1001 4");
  EXPECT_EQ(host.Eval("return Jmp.GetAnimationMirrorId(5, false) .. ',' .. Jmp.GetPoseDirCount(46)"), "3,4");
  // A picture that no pack holds is nil to the script, whereas the id 70000 below raises an error.
  EXPECT_EQ(host.Eval("RolePicManager.Init() return tostring(RolePicManager.GetJMP(ERolePart.Hair, 7, nil))"), "nil");
  EXPECT_NE(host.ErrorOf("RolePicManager.Init() RolePicManager.Get(ERolePart.Body, 70000, nil)"), "");
  EXPECT_NE(host.ErrorOf("local j = Jmp.New() j.width = 3"), "") << "width is read-only";
}

TEST_F(SpriteBindingsTest, ADrawerPlaysTheCharacterAndTellsTheListener) {
  // ui, drawer and calls are globals because the later Eval calls run as separate chunks.
  host.Run(R"(
    RolePicManager.Init()
    ui = Engine.GameObject.New("UI")
    drawer = JmpDrawer.Create(ui.transform, "Role", 2)
    calls = 0
    drawer.luaListener = function() calls = calls + 1 end
    drawer:GenerateAndDraw(1001, 0, 0, 0, 0, 0, 0, 0, 0, 444444444, 444444444, 444444444, 444444444, 444444444, {12})
  )");
  // Drawing finishes only while the loop is stepped, so the test waits for the listener before it
  // asks the drawer for anything.
  ASSERT_TRUE(host.loop().StepUntil([&] { return host.Eval("return calls") == "1"; }, 30));
  EXPECT_EQ(host.Eval("return tostring(drawer.active) .. ' ' .. drawer:GetFrameCount(12) .. ' ' .. drawer:GetHeight(12)"),
            "true 3 4");
  EXPECT_EQ(host.Eval("return drawer:Draw(12, 7)"), "0") << "a missing frame shows frame 0";
  EXPECT_EQ(host.Eval("return tostring(drawer:Disable()) .. ' ' .. tostring(drawer.active)"), "true false");
  EXPECT_EQ(host.Eval("return tostring(JmpDrawer.GetComponent(drawer.gameObject) == drawer)"), "true");
}

}  // namespace
