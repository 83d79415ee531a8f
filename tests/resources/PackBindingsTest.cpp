/*
 * Starts the data and picture updates from Lua and checks that scripts can read their counters but
 * not assign them. The test publishes its lists on the fixture's server, and the bindings are
 * registered before the Lua state starts. Waiting and comparing both go through Eval, so every
 * value is checked as text.
 */
#include <gtest/gtest.h>

#include <string>

#include "ResourceFixture.h"
#include "engine/Hash.h"
#include "lua/binding/Binding.h"
#include "lua/binding/LuaError.h"
#include "lua/binding/LuaState.h"
#include "resources/ResourceBindings.h"

namespace {

// Scripts start the updates and poll their counters through the bindings.
class PackBindingsTest : public qztest::ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    RM::resourceVersion = "1.0";
    lua_.registry().Class<engine::Behaviour>("Engine.Behaviour");
    qz::RegisterResourceManagerBindings(lua_.registry());
    lua_.Start();
  }

  // Leaves the value in the global __result and reads it from the stack. The Lua-side tostring is
  // needed because lua_tostring gives null for a boolean. The text is copied before lua_pop, since
  // the pointer is only good while Lua holds the string.
  std::string Eval(const std::string& expression) {
    lua_.DoString("__result = tostring(" + expression + ")", "test");
    lua_getglobal(lua_.L(), "__result");
    std::string text = lua_tostring(lua_.L(), -1);
    lua_pop(lua_.L(), 1);
    return text;
  }

  qz::LuaState lua_;
};

TEST_F(PackBindingsTest, ScriptsStartBothUpdatesAndReadTheirCounters) {
  std::string md5 = engine::Hash::ToHex(engine::Hash::MD5(std::string_view("abc")));
  ServerFile("1.0/ResourcesPacked/Data.dat", "d/a.dat|" + md5 + "|3\n");
  ServerFile("1.0/ResourcesPacked/d/a.dat", "abc");
  ServerFile("1.0/ResourcesPacked/Pic.dat", "");

  lua_.DoString("QZResourceManager.UpdateDataPacked(false, {'Data.dat'})"
                "QZResourceManager.UpdateImagePack(false, {'Pic.dat'})",
                "test");
  ASSERT_TRUE(loop_.StepUntil([&] { return Eval("QZResourceManager.dataDownloadDone") == "true"; }));
  EXPECT_EQ(Eval("QZResourceManager.dataPackedCount"), "1");
  // The line feed after the only entry opens a second, empty line: 2 lines counted, 1 done.
  EXPECT_EQ(Eval("QZResourceManager.dataPackedDownloadCount"), "2");
  ASSERT_TRUE(loop_.StepUntil([&] { return Eval("QZResourceManager.checkImageDone") == "true"; }));
  EXPECT_EQ(Eval("QZResourceManager.imageDownloadDone"), "true");
  EXPECT_EQ(Eval("QZResourceManager.imageDownloadSize + QZResourceManager.imageTotalDownloadSize + "
                 "QZResourceManager.imageDecompressedCount + QZResourceManager.imageTotalDecompressCount"),
            "0");
  EXPECT_THROW(lua_.DoString("QZResourceManager.imageDownloadDone = false", "test"), qz::LuaError);
  EXPECT_THROW(lua_.DoString("QZResourceManager.dataPackedCount = 3", "test"), qz::LuaError);
}

}  // namespace
