/*
 * Checks animated raw images, the touch mask on an image and the spotlight effect against a
 * simulated clock. Tests start an animation, advance the loop by a number of frames and read the
 * shown strip, the loaded names or the material values. Parameterized cases sample one flip-book
 * run at different frames, including those next to a strip change and the end. The mask tests
 * share a small texture whose texels each stand for one colour case.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/Texture2D.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/InputTestScene.h"
#include "support/TestSupport.h"
#include "ui/UIFocusEffect.h"
#include "ui/UIRawImage.h"
#include "ui/UIRawImageEx.h"
#include "ui/UIRawImageRaycastMask.h"

namespace {

using engine::GameObject;

class UIRawImageTest : public uitest::InputTestScene {
 protected:
  // Steps the simulated clock (30 frames a second) by seconds.
  void Wait(double seconds) {
    // Adding 0.5 rounds to the nearest frame, so a product just under a whole number does not lose
    // one; 0.2 s gives 6 frames.
    int frames = static_cast<int>(seconds * 30 + 0.5);
    for (int i = 0; i < frames; ++i) loop_->Step();
  }
};

struct StripCase {
  const char* name;
  int frames;  // frames after the first strip was shown
  // Counted from 1, starting at the top of the texture.
  int strip;   // shown strip
  // True once the callback has come, by which time the image is disabled too.
  bool ended;
};

class UIRawImageStrips : public UIRawImageTest, public ::testing::WithParamInterface<StripCase> {};

TEST_P(UIRawImageStrips, FourStripsTwiceAQuarterSecondApartThenTheEnd) {
  auto* image = Add("FlipBook", 0, 0, 64, 64)->AddComponent<qz::UIRawImage>();
  int ends = 0;
  image->SetLoopEndCallBack([&] { ++ends; });
  // Just under a quarter second: every interval is eight frames of 1/30 s.
  image->ShiftUV(1, 4, 0.24f, 2);
  // The frame counts in the cases start after this step.
  loop_->Step();  // strip 1 at once
  for (int i = 0; i < GetParam().frames; ++i) loop_->Step();
  // Texture coordinates rise upwards, so strip 1 of 4 has its lower edge at 0.75 and strip 4 at 0.
  EXPECT_FLOAT_EQ(image->uvRect().y, 1 - 0.25f * static_cast<float>(GetParam().strip));
  EXPECT_FLOAT_EQ(image->uvRect().height, 0.25f);
  EXPECT_EQ(ends, GetParam().ended ? 1 : 0);
  EXPECT_EQ(image->enabled(), !GetParam().ended);
  // Early cases do not reach the end even after this extra second, so the count may be 0 or 1 but
  // not more.
  Wait(1);
  EXPECT_LE(ends, 1) << "the callback comes once";
}

// With eight frames to a strip, frame 7 still shows strip 1 and frame 8 shows strip 2. Two cycles
// of four strips last 64 frames: strip 4 comes up at frame 56 and keeps its full interval before
// the end is reported.
INSTANTIATE_TEST_SUITE_P(Cases, UIRawImageStrips,
                         ::testing::Values(StripCase{"First", 0, 1, false}, StripCase{"AfterOneInterval", 8, 2, false},
                                           StripCase{"JustBeforeTheSecond", 7, 1, false},
                                           StripCase{"AfterThree", 24, 4, false}, StripCase{"SecondCycle", 32, 1, false},
                                           StripCase{"LastOfSecondCycle", 56, 4, false},
                                           StripCase{"OneIntervalAfterTheLast", 64, 4, true}),
                         [](const ::testing::TestParamInfo<StripCase>& info) { return testsupport::CaseName(info.param.name); });

TEST_F(UIRawImageTest, OneFrameDoesNotAnimateAndOrdersOutOfRangeAreIgnored) {
  auto* image = Add("Still", 0, 0, 64, 64)->AddComponent<qz::UIRawImage>();
  // A single strip leaves shiftUV off, so the ChangeUV call below keeps the full rectangle.
  image->ShiftUV(1, 1, 0.25f, -1);
  EXPECT_FALSE(image->shiftUV);
  image->ChangeUV();
  EXPECT_EQ(image->uvRect(), (engine::Rect{0, 0, 1, 1}));
  image->shiftCount = 4;
  // Order 5 lies beyond the four strips and is ignored, while order 3 moves the lower edge to 1 -
  // 3 x 0.25 = 0.25.
  image->ChangeOrder(5);
  EXPECT_EQ(image->uvRect(), (engine::Rect{0, 0, 1, 1}));
  image->ChangeOrder(3);
  EXPECT_EQ(image->uvRect(), (engine::Rect{0, 0.25f, 1, 0.25f}));
}

// Records the pictures it is asked to load instead of asking the texture manager.
class RecordingRawImageEx : public qz::UIRawImageEx {
 public:
  std::vector<std::string> loaded;

 protected:
  // Only the name is kept and no texture arrives, so the test depends on timing alone.
  void LoadPicture(const std::string& name) override { loaded.push_back(name); }
};

TEST_F(UIRawImageTest, PicturesByNameLoadInTurnAndEndAfterTheirCycle) {
  auto* image = Add("FlipBook", 0, 0, 64, 64)->AddComponent<RecordingRawImageEx>();
  int ends = 0;
  image->SetLoopEndCallBack([&] { ++ends; });
  // Three pictures of 0.5 s take 1.5 s, inside the two second wait. With 0 as the last argument
  // the sequence runs once, as no name is loaded twice.
  image->ContinuedPlay("fx", 1, 3, 0.5f, 0);
  Wait(2);
  EXPECT_EQ(image->loaded, (std::vector<std::string>{"fx_1", "fx_2", "fx_3"}));
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(image->isContinued);
}

// A 2 x 2 mask texture across a 100 x 100 image at (0, 0): bottom left
// transparent green, bottom right half green, top left black, top right red.
class UIRawImageMaskTest : public UIRawImageTest {
 protected:
  void SetUp() override {
    UIRawImageTest::SetUp();
    // Each texel covers a 50 x 50 quarter of the image and row 0 is at the bottom, so point (25,
    // 25) reads texel (0, 0).
    auto texture = engine::Texture2D::Create(2, 2);
    texture->SetPixel(0, 0, {0, 1, 0, 0.2f});
    texture->SetPixel(1, 0, {0, 0.5f, 0, 1});
    texture->SetPixel(0, 1, {0, 0, 0, 1});
    texture->SetPixel(1, 1, {1, 0, 0, 1});
    object_ = Add("Button", 0, 0, 100, 100);
    image_ = object_->AddComponent<engine::ui::RawImage>();
    image_->set_texture(texture);
    mask_ = object_->AddComponent<qz::UIRawImageRaycastMask>();
    loop_->Step();
  }
  GameObject* object_ = nullptr;
  engine::ui::RawImage* image_ = nullptr;
  qz::UIRawImageRaycastMask* mask_ = nullptr;
};

TEST_F(UIRawImageMaskTest, MaskColouredTexelsTakeNoTouches) {
  EXPECT_FALSE(mask_->IsRaycastLocationValid({25, 25})) << "green with any alpha";
  EXPECT_TRUE(mask_->IsRaycastLocationValid({75, 25})) << "half green";
  EXPECT_FALSE(mask_->IsRaycastLocationValid({25, 75})) << "black";
  EXPECT_TRUE(mask_->IsRaycastLocationValid({75, 75}));
  // The image's own raycast consults the mask component, so both give the same answer at these
  // points.
  EXPECT_FALSE(image_->Raycast({25, 25}));
  EXPECT_TRUE(image_->Raycast({75, 75}));
}

TEST_F(UIRawImageMaskTest, AnUnreadableTextureIsReportedOnceAndTheMaskRemovesItself) {
  auto texture = engine::Texture2D::Create(2, 2);
  // The second argument makes the texture unreadable, so the mask can no longer sample its texels.
  texture->Apply(false, true);
  image_->set_texture(texture);
  testsupport::LogCapture log;
  // The query that discovers the problem still refuses the touch. The next one already ignores the
  // mask, although the component is gone only after a step.
  EXPECT_FALSE(mask_->IsRaycastLocationValid({25, 25}));
  EXPECT_TRUE(image_->Raycast({25, 25})) << "the plain image decides from now on";
  loop_->Step();
  EXPECT_EQ(object_->GetComponent<qz::UIRawImageRaycastMask>(), nullptr);
  EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
  EXPECT_TRUE(log.Contains("Mask texture not readable"));
}

TEST_F(UIRawImageTest, TheSpotlightTweensItsRadiusAndResetShowsEverything) {
  auto* object = Add("Tutorial", 0, 0, 1280, 720);
  auto* image = object->AddComponent<engine::ui::Image>();
  image->set_material(engine::Material::Create("UI/Spotlight"));
  auto* focus = object->AddComponent<qz::UIFocusEffect>();
  loop_->Step();
  auto material = focus->focusMaterial;
  // The effect and the image must share one material, or the values read below would not be the
  // ones drawn.
  ASSERT_EQ(material, image->material());
  EXPECT_FLOAT_EQ(material->GetFloat("_Radius"), 1000);
  focus->Play({300, 200, 0}, 80);
  EXPECT_EQ(material->GetVector("_Center"), (engine::Vector4{300, 200, 0, 0}));
  // The radius is sampled during the tween, where it must lie strictly between 1000 and 80, and
  // again after 0.5 s in total, when it has arrived.
  Wait(0.2);
  float halfway = material->GetFloat("_Radius");
  EXPECT_LT(halfway, 1000);
  EXPECT_GT(halfway, 80);
  Wait(0.3);
  EXPECT_FLOAT_EQ(material->GetFloat("_Radius"), 80);
  focus->Play({10, 10, 0}, 40);
  Wait(0.1);
  // Reset comes 0.1 s into the second tween. The wait after it is long enough for that tween to
  // have reached 40 had it kept running.
  focus->Reset();
  Wait(0.5);
  EXPECT_FLOAT_EQ(material->GetFloat("_Radius"), 1000) << "the paused tween does not move it again";
  EXPECT_EQ(material->GetVector("_Center"), (engine::Vector4{}));
}

}  // namespace
