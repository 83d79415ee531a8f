// Pictures of the rich label and the outlines, drawn by the renderer from
// the UI's draw list, against golden files.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/render/Display.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasDrawList.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "support/GoldenImage.h"
#include "support/TestSupport.h"
#include "textures/QZAtlasManager.h"
#include "ui/BoxOutline.h"
#include "ui/CircleOutline.h"
#include "ui/Outline8.h"
#include "ui/UIText.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 80;

// A black screen with one canvas; Shoot draws a few frames and returns the last.
class TextGoldenTest : public ::testing::Test {
 protected:
  // The frame loop comes first, then the registry, then the canvas under which Add places its
  // objects.
  void SetUp() override {
    loop_ = std::make_unique<engine::FrameLoop>();
    engine::ui::CanvasUpdateRegistry::Install();
    canvas_ = engine::GameObject::Create("Canvas", nullptr, true);
    canvas_->AddComponent<engine::ui::Canvas>();
  }
  void TearDown() override {
    // The sprite table is static, so a sprite put in by one test would still be there for the next
    // one if it were not emptied here.
    qz::QZAtlasManager::spriteTable.clear();
    loop_.reset();
    // The screen size is static as well; it goes back to 1280 by 720 for tests that run later in
    // the same process.
    engine::Screen::SetResolution(1280, 720);
  }
  engine::GameObject* Add(const std::string& name, float x, float y, float width, float height) {
    auto object = engine::GameObject::Create(name, canvas_->transform(), true);
    auto* rect = object->rectTransform();
    // Anchors and pivot all sit at (0, 0), so x and y place the object's own corner relative to
    // the same corner of the canvas, and sizeDelta is its plain size. The chat label at (8, 4)
    // with 300 by 72 thus spans x 8 to 308 and y 4 to 76, within the 320 by 80 picture.
    rect->set_anchorMin({0, 0});
    rect->set_anchorMax({0, 0});
    rect->set_pivot({0, 0});
    rect->set_anchoredPosition({x, y});
    rect->set_sizeDelta({width, height});
    // The caller gets a pointer without ownership. The local shared handle ends here, so the
    // callers count on the canvas hierarchy to keep the object alive.
    return object.get();
  }
  engine::DecodedImage Shoot() {
    testsupport::TempDir dir;
    engine::render::DisplayOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.screenshots = {{dir / "shot.png", std::nullopt}};
    engine::render::Display display(options);
    display.set_drawListSource([] { return engine::ui::CanvasDrawList::Build(); });
    for (int frame = 0; frame < 4; ++frame) {
      // In each round the display has its turn after the loop's step, so it works on the state
      // that step left behind.
      loop_->Step();
      display.AfterFrame();
    }
    // Finish has to come before the read below, which expects the picture in the file.
    display.Finish();
    std::string bytes = testsupport::ReadFile(dir / "shot.png");
    // The decoder is handed a view into bytes, so the string must stay alive until the call
    // returns.
    return engine::ImageCodec::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
  static std::filesystem::path Golden(const std::string& name) {
    return testsupport::SourceDir() / "tests/ui/golden" / (name + ".png");
  }

  std::unique_ptr<engine::FrameLoop> loop_;
  std::shared_ptr<engine::GameObject> canvas_;
};

TEST_F(TextGoldenTest, ChatLineWithAnEmoticonAndAWrappedItemLink) {
  auto texture = engine::Texture2D::Create(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // This gives a filled disc of radius about 7.48 around the centre (7.5, 7.5). Pixel (1, 7)
      // gives 42.5 and is yellow; pixel (0, 7) gives 56.5 and stays transparent, as does the whole
      // outer border.
      bool ring = (x - 7.5f) * (x - 7.5f) + (y - 7.5f) * (y - 7.5f) < 56;
      texture->SetPixel(x, y, ring ? engine::Color{1, 0.8f, 0.1f, 1} : engine::Color{0, 0, 0, 0});
    }
  texture->Apply();
  auto smile = engine::Sprite::Create(texture, {0, 0, 16, 16});
  smile->set_name("smile");
  // The two keys match the a=Emoji and s=smile attributes of the quad tag in the text below.
  qz::QZAtlasManager::spriteTable["Emoji"]["smile"] = smile;

  auto* text = Add("chat", 8, 4, 300, 72)->AddComponent<qz::UIText>();
  text->set_fontSize(20);
  text->set_text("Ann: <quad a=Emoji s=smile size=20 h=20 c=1 o=0 /> look, "
                 "<color=#66ccff><url=item:7>Sword of Kings 寶劍</url></color>!");
  auto frame = Shoot();
  // A fatal check, because the next line indexes the first entry.
  ASSERT_EQ(text->urlInfos().size(), 1u);
  EXPECT_EQ(text->urlInfos()[0].rects.size(), 2u) << "the link wraps";
  EXPECT_TRUE(testsupport::MatchesGolden(frame, Golden("chat_line"), {8, 0.01}));
}

struct OutlineShot {
  // Serves both as the suffix of the test's name and in the golden file's name: "Outline8" is
  // compared with outline_Outline8.png.
  const char* name;
  std::function<void(engine::GameObject&)> add;
};

class OutlineGoldenTest : public TextGoldenTest, public ::testing::WithParamInterface<OutlineShot> {};

TEST_P(OutlineGoldenTest, LabelWithItsOutline) {
  auto* object = Add("label", 8, 8, 300, 64);
  auto* text = object->AddComponent<engine::ui::Text>();
  text->set_fontSize(36);
  text->set_color({1, 1, 1, 1});
  text->set_text("Outline 描邊");
  GetParam().add(*object);
  EXPECT_TRUE(testsupport::MatchesGolden(Shoot(), Golden(std::string("outline_") + GetParam().name), {8, 0.01}));
}

// Makes the step that puts effect T on a label, with the same red colour and 2 by 2 distance for
// each kind. The optional configure function runs last, so it can add settings of its own or
// override these.
template <class T>
std::function<void(engine::GameObject&)> With(std::function<void(T&)> configure = {}) {
  // configure is captured by value because the returned function outlives the parameter.
  return [configure](engine::GameObject& object) {
    auto* effect = object.AddComponent<T>();
    effect->set_effectColor({0.9f, 0.1f, 0.1f, 1});
    effect->set_effectDistance({2, 2});
    // Calling an empty std::function throws, and two of the three kinds pass none.
    if (configure) configure(*effect);
  };
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutlineGoldenTest,
                         ::testing::Values(OutlineShot{"Outline8", With<qz::Outline8>()},
                                           OutlineShot{"BoxOutline", With<qz::BoxOutline>([](qz::BoxOutline& box) {
                                                         box.set_halfSampleCountX(2);
                                                         box.set_halfSampleCountY(2);
                                                       })},
                                           OutlineShot{"CircleOutline", With<qz::CircleOutline>()}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
