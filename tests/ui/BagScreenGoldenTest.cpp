// The sample game's bag (content/sample: its template, its data file, its
// script Logic/BagScreen.lua and its hit spark), opened by its script in a
// fully bound Lua host and drawn by the renderer, against a golden picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/Screen.h"
#include "engine/Texture2D.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Display.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasDrawList.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/WidgetTypes.h"
#include "lua/LuaTestHost.h"
#include "support/GoldenImage.h"
#include "support/TestSupport.h"
#include "ui/QZParticleManager.h"
#include "ui/UIScrollContent.h"
#include "ui/UIWidgetTypes.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;

fs::path Sample(const std::string& path) { return testsupport::SourceDir() / "content/sample" / path; }

std::shared_ptr<engine::Prefab> Template(const std::string& name) {
  return std::make_shared<engine::Prefab>(
      name, nlohmann::json::parse(testsupport::ReadFile(Sample("bundles/ui_main/UI/" + name + ".prefab"))));
}

class BagScreenGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Screen::SetResolution(1280, 720);
    engine::ui::CanvasUpdateRegistry::Install();
    engine::ui::RegisterWidgetTypes();
    qz::RegisterUIWidgetTypes();
    engine::ParticleSystem::RegisterComponentType();
    canvas_ = GameObject::Create("UI", nullptr, true);
    canvas_->AddComponent<engine::ui::Canvas>();
    spark_ = Template("Particle_00042");
    qz::QZParticleManager::SetLoader(
        [this](const std::string& name, qz::QZResourceLoadCallback callback) { callback(name, spark_, {}); });
  }
  void TearDown() override {
    qz::QZParticleManager::Stop();
    qz::QZParticleManager::SetLoader(nullptr);
    engine::Screen::SetResolution(1280, 720);
  }
  // Draws frames of the host's loop and returns the last.
  engine::DecodedImage Shoot(int frames) {
    testsupport::TempDir dir;
    engine::render::DisplayOptions options;
    options.width = 1280;
    options.height = 720;
    options.screenshots = {{dir / "bag.png", std::nullopt}};
    engine::render::Display display(options);
    display.set_drawListSource([] { return engine::ui::CanvasDrawList::Build(); });
    for (int frame = 0; frame < frames; ++frame) {
      host_.loop().Step();
      display.AfterFrame();
    }
    display.Finish();
    std::string bytes = testsupport::ReadFile(dir / "bag.png");
    return engine::ImageCodec::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }

  luatest::LuaTestHost host_;
  std::shared_ptr<GameObject> canvas_;
  std::shared_ptr<engine::Prefab> spark_;
};

TEST_F(BagScreenGoldenTest, TheOpenedBagWithItsListScrolledAndACategoryOpen) {
  auto flipbook = engine::Texture2D::Create(2, 2);
  const std::string png = testsupport::ReadFile(Sample("bundles/ui_main/UI/flipbook.png"));
  ASSERT_TRUE(flipbook->LoadImage({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}));
  // The resource manager as the script sees it: the bag's data file and the
  // assets of its bundle.
  host_.Run("assets = {}\n"
            "QZResourceManager = {\n"
            "  ReadText = function(path) return bagData end,\n"
            "  Load = function(name, lock, callback) callback(name, assets[name]) end,\n"
            "}\n"
            "function provide(name, asset) assets[name] = asset end\n"
            "function setData(text) bagData = text end");
  host_.lua().GetFunction("provide")->Call(std::string("flipbook"), flipbook);
  host_.lua().GetFunction("setData")->Call(testsupport::ReadFile(Sample("data/DataList/Data/bag.json")));
  const std::string script = testsupport::ReadFile(Sample("Lua/Logic/BagScreen.lua"));
  host_.Run("BagScreen = (function() " + script + "\nend)()");
  host_.lua().GetFunction("BagScreen.Open")->Call(Template("BagScreen"), std::string("sample"));

  GameObject* screen = canvas_->transform()->Find("BagScreen")->gameObject();
  auto* list = screen->GetComponentInChildren<qz::UIScrollContent>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->maxCount, 1000);
  // Halfway down the list, and the first category opened by its header
  // (once the clock has started: an animation that starts at time 0 does not run).
  list->scrollRect()->set_verticalNormalizedPosition(0.5f);
  for (int frame = 0; frame < 3; ++frame) host_.loop().Step();
  auto* header = screen->transform()->Find("Categories/Tab/Header")->gameObject();
  header->GetComponent<engine::ui::Button>()->Press();
  auto frame = Shoot(20);
  EXPECT_EQ(list->rootDataIndex, 494) << "the entry at the top of the list";
  EXPECT_TRUE(testsupport::MatchesGolden(frame, testsupport::SourceDir() / "tests/ui/golden/bag_screen.png",
                                         {.channel = 8, .share = 0.01}));
}

}  // namespace
