// Widgets of the UI layer drawn by the renderer, as qzclient run draws them:
// the scene's canvases through CanvasDrawList into an offscreen frame,
// compared with golden pictures.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/ui/CanvasDrawList.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITestScene.h"
#include "support/GoldenImage.h"
#include "support/TestSupport.h"

namespace {

using engine::Color32;
using engine::ui::Image;
using engine::ui::Text;

// Screen and render target share this size, so a widget placed at (8, 72) has its lower left
// corner at frame pixel (8, 72); the pixel checks below rely on that.
constexpr int kWidth = 256;
constexpr int kHeight = 128;

// A 12x12 sprite with a 4-pixel frame: red corners, yellow edges, a blue
// centre, and one green pixel at the centre's bottom left to show which way
// up it is drawn.
std::shared_ptr<engine::Sprite> FramedSprite() {
  // Row 0 of the pixel list is the texture's bottom row, so y counts upwards in the loops below.
  auto texture = engine::Texture2D::Create(12, 12);
  std::vector<Color32> pixels;
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      // Columns and rows 0 to 3 and 8 to 11 are the frame. A texel in both bands is a corner, in
      // one an edge, in neither the 4x4 centre.
      bool edgeX = x < 4 || x >= 8, edgeY = y < 4 || y >= 8;
      Color32 colour = edgeX && edgeY ? Color32{220, 40, 40, 255}
                       : edgeX || edgeY ? Color32{240, 200, 40, 255}
                                        : Color32{40, 80, 220, 255};
      if (x == 4 && y == 4) colour = {40, 200, 80, 255};
      pixels.push_back(colour);
    }
  }
  texture->SetPixels32(pixels);
  // Point filtering keeps the colour bands sharp when stretched; blended borders would spoil the
  // exact comparisons in the sliced test.
  texture->set_filterMode(engine::FilterMode::Point);
  texture->Apply();
  auto sprite = engine::Sprite::Create(texture, {0, 0, 12, 12});
  // The border matches the 4-texel colour frame, so the slices are cut exactly where the colours
  // change. Change one and the other has to follow.
  sprite->set_border({4, 4, 4, 4});
  return sprite;
}

// Plain white, so that an image's tint comes out as the drawn colour itself.
std::shared_ptr<engine::Sprite> WhiteSprite() {
  auto texture = engine::Texture2D::Create(4, 4);
  texture->SetPixels32(std::vector<Color32>(16, Color32{255, 255, 255, 255}));
  texture->Apply();
  return engine::Sprite::Create(texture, {0, 0, 4, 4});
}

// Adds a renderer and an offscreen target to the UI scene. A test adds its widgets, sets them up
// through the returned pointers and then calls Draw, which takes the scene as it stands.
class UIGoldenTest : public uitest::UITestScene {
 protected:
  void SetUp() override {
    // The context has to be current before the renderer and the target are made, since both need
    // GL.
    rendertest::Context().MakeCurrent();
    UITestScene::SetUp();
    engine::Screen::SetResolution(kWidth, kHeight);
    renderer_ = std::make_unique<engine::render::Renderer>();
    target_ = std::make_unique<engine::render::RenderTarget>(kWidth, kHeight);
  }

  Image* AddImage(const std::string& name, float x, float y, float w, float h, std::shared_ptr<engine::Sprite> sprite) {
    auto* image = Add(name, x, y, w, h)->AddComponent<Image>();
    image->set_sprite(std::move(sprite));
    return image;
  }
  Text* AddText(const std::string& name, float x, float y, float w, float h, const std::string& content) {
    auto* text = Add(name, x, y, w, h)->AddComponent<Text>();
    text->set_text(content);
    text->set_fontSize(22);
    text->set_alignment(engine::ui::TextAnchor::MiddleCenter);
    return text;
  }
  // Lays the scene out, builds its meshes and draws them on black.
  engine::DecodedImage Draw() {
    // Update comes before Build, so that the draw list holds the widgets as the test last set
    // them.
    Update();
    engine::render::DrawList list = engine::ui::CanvasDrawList::Build();
    list.clearColour = {0, 0, 0, 1};
    renderer_->Render(list, *target_);
    return target_->ReadPixels();
  }
  static std::filesystem::path Golden(const std::string& name) {
    return testsupport::SourceDir() / "tests/engine/render/golden" / (name + ".png");
  }

  std::unique_ptr<engine::render::Renderer> renderer_;
  std::unique_ptr<engine::render::RenderTarget> target_;
};

TEST_F(UIGoldenTest, SlicedImagesKeepTheirFrameAtEverySize) {
  auto sprite = FramedSprite();
  AddImage("wide", 8, 72, 112, 48, sprite)->set_type(Image::Type::Sliced);
  AddImage("tall", 136, 8, 32, 112, sprite)->set_type(Image::Type::Sliced);
  Image* hollow = AddImage("hollow", 184, 72, 64, 48, sprite);
  hollow->set_type(Image::Type::Sliced);
  hollow->set_fillCenter(false);
  // Unsliced, the frame is stretched with the rest: 112 / 12 makes each corner about 37 pixels
  // wide, and 48 / 12 makes it 16 high.
  AddImage("simple", 8, 8, 112, 48, sprite);  // the same sprite stretched whole
  engine::DecodedImage frame = Draw();
  EXPECT_TRUE(testsupport::MatchesGolden(frame, Golden("ui_sliced")));
  // The corners stay 4 pixels wide however wide the image is.
  EXPECT_EQ(rendertest::PixelAt(frame, 8 + 3, 72 + 3), (Color32{220, 40, 40, 255}));
  // 2 pixels in is inside the 4-pixel left band, and 20 up is between the corners of the 48-pixel
  // height, so this is the yellow edge.
  EXPECT_EQ(rendertest::PixelAt(frame, 8 + 2, 72 + 20), (Color32{240, 200, 40, 255}));
  // The middle of the 64x48 image: with fillCenter off the black clear colour shows through.
  EXPECT_EQ(rendertest::PixelAt(frame, 184 + 32, 72 + 24), (Color32{0, 0, 0, 255})) << "no centre";
}

TEST_F(UIGoldenTest, FilledImagesShowTheirShareInEveryMethod) {
  auto white = WhiteSprite();
  struct Fill {
    Image::FillMethod method;
    float amount;
    int origin;
    Color32 colour;
  };
  const Fill fills[] = {
      {Image::FillMethod::Horizontal, 0.5f, 0, {240, 90, 90, 255}},
      {Image::FillMethod::Vertical, 0.25f, 1, {90, 240, 90, 255}},
      {Image::FillMethod::Radial90, 0.5f, 0, {90, 140, 240, 255}},
      {Image::FillMethod::Radial180, 0.75f, 0, {240, 220, 90, 255}},
      {Image::FillMethod::Radial360, 0.625f, 2, {220, 120, 240, 255}},
  };
  // Five 44-pixel images at steps of 50 leave gaps of 6; the last one ends at 6 + 4 * 50 + 44 =
  // 250, inside the 256-pixel frame.
  float x = 6;
  for (const Fill& fill : fills) {
    Image* image = AddImage("fill", x, 40, 44, 44, white);
    image->set_type(Image::Type::Filled);
    image->set_fillMethod(fill.method);
    image->set_fillOrigin(fill.origin);
    image->set_fillAmount(fill.amount);
    // Dividing by 255 lets the tint round back to the same byte on the white sprite, so 240 is
    // drawn as 240 and can be compared exactly.
    image->set_color(engine::Color{fill.colour.r / 255.0f, fill.colour.g / 255.0f, fill.colour.b / 255.0f, 1});
    x += 50;
  }
  engine::DecodedImage frame = Draw();
  EXPECT_TRUE(testsupport::MatchesGolden(frame, Golden("ui_filled")));
  // Half of 44 is 22, so the fill covers x from 6 to 27: 16 lies inside it and 40 outside.
  EXPECT_EQ(rendertest::PixelAt(frame, 6 + 10, 60), (Color32{240, 90, 90, 255})) << "the left half is filled";
  EXPECT_EQ(rendertest::PixelAt(frame, 6 + 34, 60), (Color32{0, 0, 0, 255})) << "the right half is not";
}

TEST_F(UIGoldenTest, LatinText) {
  AddText("line", 0, 64, kWidth, 64, "Hello, world!");
  Text* bold = AddText("bold", 0, 0, kWidth, 64, "<b>Bold</b> <i>italic</i> <color=#ffc040>colour</color>");
  bold->set_fontSize(20);
  EXPECT_TRUE(testsupport::MatchesGolden(Draw(), Golden("ui_text_latin")));
}

TEST_F(UIGoldenTest, ChineseText) {
  AddText("caption", 0, 64, kWidth, 64, "載入遊戲 (38%)...");
  // Fifteen full-width characters at size 18 need about 270 pixels, more than the 240 of the box,
  // so the message has to wrap.
  Text* wrapped = AddText("message", 8, 0, kWidth - 16, 64, "儲存資料錯誤，請檢查記憶體空間");
  wrapped->set_fontSize(18);
  wrapped->set_color({1, 0.9f, 0.6f, 1});
  EXPECT_TRUE(testsupport::MatchesGolden(Draw(), Golden("ui_text_cjk")));
}

}  // namespace
