#include <cmath>

#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/UITestScene.h"

namespace {

using engine::Rect;
using namespace engine::ui;

// The area the triangles of a mesh cover (in canvas units).
float Area(const engine::ui::UIMesh& mesh) {
  float area = 0;
  for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    auto a = mesh.vertices[mesh.indices[i]].position, b = mesh.vertices[mesh.indices[i + 1]].position,
         c = mesh.vertices[mesh.indices[i + 2]].position;
    area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
  }
  return area;
}

class ImageTest : public uitest::UITestScene {
 protected:
  void SetUp() override {
    UITestScene::SetUp();
    texture_ = engine::Texture2D::Create(64, 64);
    sprite_ = engine::Sprite::Create(texture_, {0, 0, 32, 16});
    sprite_->set_border({4, 2, 4, 2});
  }
  Image* MakeImage(float width, float height) {
    auto* image = Add("image", 0, 0, width, height)->AddComponent<Image>();
    image->set_sprite(sprite_);
    return image;
  }
  std::shared_ptr<engine::Texture2D> texture_;
  std::shared_ptr<engine::Sprite> sprite_;
};

TEST_F(ImageTest, SlicedKeepsTheBorderAtItsSize) {
  Image* image = MakeImage(100, 50);
  image->set_type(Image::Type::Sliced);
  Update();
  const auto& v = image->mesh().vertices;
  ASSERT_EQ(v.size(), 36u);  // nine quads
  // The bottom-left corner quad: 4 x 2 units, texture 4 x 2 pixels of 64.
  EXPECT_EQ(v[2].position, (engine::Vector3{4, 2, 0}));
  EXPECT_FLOAT_EQ(v[2].uv0.x, 4.0f / 64);
  EXPECT_FLOAT_EQ(v[2].uv0.y, 2.0f / 64);
  EXPECT_FLOAT_EQ(Area(image->mesh()), 100 * 50);

  image->set_fillCenter(false);
  Update();
  EXPECT_EQ(image->mesh().vertices.size(), 32u);
  EXPECT_FLOAT_EQ(Area(image->mesh()), 100 * 50 - 92 * 46);
}

TEST_F(ImageTest, FilledCoversItsShareOfTheRectangle) {
  struct Case {
    Image::FillMethod method;
    int origin;
    bool clockwise;
    float amount;
  };
  const Case cases[] = {
      {Image::FillMethod::Horizontal, 0, true, 0.3f},  {Image::FillMethod::Horizontal, 1, true, 0.7f},
      {Image::FillMethod::Vertical, 1, true, 0.25f},   {Image::FillMethod::Radial90, 0, true, 0.5f},
      {Image::FillMethod::Radial90, 2, false, 1.0f},   {Image::FillMethod::Radial180, 0, true, 0.5f},
      {Image::FillMethod::Radial360, 0, true, 0.125f}, {Image::FillMethod::Radial360, 3, false, 0.75f},
      {Image::FillMethod::Radial360, 1, true, 1.0f},
  };
  Image* image = MakeImage(40, 40);
  image->set_type(Image::Type::Filled);
  for (const auto& c : cases) {
    image->set_fillMethod(c.method);
    image->set_fillOrigin(c.origin);
    image->set_fillClockwise(c.clockwise);
    image->set_fillAmount(c.amount);
    Update();
    // On a square, every one of these fills covers exactly its amount of the area.
    EXPECT_NEAR(Area(image->mesh()), 1600 * c.amount, 0.05f)
        << "method " << static_cast<int>(c.method) << " origin " << c.origin << " amount " << c.amount;
  }
  // Radial 360 from the bottom, clockwise: the first eighth lies left of the centre, below it.
  image->set_fillMethod(Image::FillMethod::Radial360);
  image->set_fillOrigin(0);
  image->set_fillClockwise(true);
  image->set_fillAmount(0.125f);
  Update();
  for (const auto& v : image->mesh().vertices) {
    EXPECT_LE(v.position.x, 20.001f);
    EXPECT_LE(v.position.y, 20.001f);
  }
}

TEST_F(ImageTest, TiledRepeatsTheCentreAndCutsTheLastTile) {
  sprite_->set_border({});
  Image* image = MakeImage(80, 20);  // tiles of 32 x 16: 3 columns (the last 16 wide) x 2 rows (the last 4 high)
  image->set_type(Image::Type::Tiled);
  Update();
  const auto& v = image->mesh().vertices;
  ASSERT_EQ(v.size(), 24u);
  EXPECT_FLOAT_EQ(Area(image->mesh()), 80 * 20);
  // The last tile of the first row: 16 wide, half the sprite's texture width.
  EXPECT_FLOAT_EQ(v[8 + 2].position.x - v[8].position.x, 16);
  EXPECT_FLOAT_EQ(v[8 + 2].uv0.x - v[8].uv0.x, 16.0f / 64);
}

TEST_F(ImageTest, PreserveAspectAndNativeSize) {
  Image* image = MakeImage(100, 100);
  image->set_preserveAspect(true);
  Update();
  // A 2:1 sprite in a square, centred on the pivot (0, 0 here: at the bottom).
  EXPECT_FLOAT_EQ(Area(image->mesh()), 100 * 50);
  image->SetNativeSize();
  Update();
  Rect size = image->rectTransform()->rect();
  EXPECT_FLOAT_EQ(size.width, 32);
  EXPECT_FLOAT_EQ(size.height, 16);
  EXPECT_FLOAT_EQ(image->preferredWidth(), 32);
}

TEST_F(ImageTest, RawImageSamplesItsTextureRectangle) {
  auto* raw = Add("raw", 0, 0, 10, 10)->AddComponent<RawImage>();
  raw->set_texture(texture_);
  raw->set_uvRect({0.25f, 0.5f, 0.5f, 0.25f});
  Update();
  const auto& v = raw->mesh().vertices;
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].uv0, (engine::Vector2{0.25f, 0.5f}));
  EXPECT_EQ(v[2].uv0, (engine::Vector2{0.75f, 0.75f}));
  EXPECT_EQ(raw->mainTexture(), texture_);
  raw->SetNativeSize();
  EXPECT_FLOAT_EQ(raw->rectTransform()->rect().width, 32);
  EXPECT_FLOAT_EQ(raw->rectTransform()->rect().height, 16);
}

}  // namespace
