/*
 * Checks the components that alter a label's mesh or its text: outlines, letter spacing, best fit,
 * no-break spaces and cycling texts. The mesh tests build a plain label and an identical one with
 * the effect, let the canvas update, and compare the two as triangle lists, six vertices to a
 * character. Expected offsets and shifts are worked out in the case tables, apart from the
 * effects' own code. Effects that act over time are driven by stepping the loop, and a last test
 * creates the widgets from a JSON template.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/ui/Text.h"
#include "engine/ui/UITestScene.h"
#include "support/TestSupport.h"
#include "ui/BoxOutline.h"
#include "ui/CircleOutline.h"
#include "ui/LetterSpacing.h"
#include "ui/NonBreakingSpace.h"
#include "ui/Outline8.h"
#include "ui/UITextBestFit.h"
#include "ui/UITextGif.h"
#include "ui/TextWidgetTypes.h"
#include "ui/UIText.h"
#include "engine/SceneManager.h"
#include "engine/ui/WidgetTypes.h"

namespace {

using engine::Vector2;
using engine::ui::Text;
using engine::ui::UIVertex;

// Labels at the canvas's origin, and their meshes as triangle lists.
class TextEffectsTest : public uitest::UITestScene {
 protected:
  // The defaults leave room for the short texts used here on one line. Font size 20 is part of the
  // expected numbers in the spacing and best-fit tests, so changing it changes them.
  Text* Label(const std::string& content, float width = 600, float height = 100, int size = 20) {
    auto* text = Add("label", 0, 0, width, height)->AddComponent<Text>();
    text->set_fontSize(size);
    text->set_text(content);
    return text;
  }
  // Follows the indices, so vertices shared by the two triangles of a quad are repeated. That
  // gives six entries per character, and character c starts at entry 6 x c.
  static std::vector<UIVertex> Stream(const Text& text) {
    std::vector<UIVertex> out;
    for (auto index : text.mesh().indices) out.push_back(text.mesh().vertices[index]);
    return out;
  }
};

// --- outlines ---

struct OutlineCase {
  const char* name;
  // Adds and sets up the effect, so that one test body can serve components of different types.
  std::function<void(engine::GameObject&)> add;
  std::vector<Vector2> offsets;  // of the copies, in drawing order, for distance (2, 3)
};

// Offsets on an ellipse, counter-clockwise from the x axis, or from half a step further when half
// is set. Ring(4, 1, 1.5, true) has steps of 90 degrees and starts at 45, so its first offset is
// about (0.71, 1.06).
std::vector<Vector2> Ring(int samples, float radiusX, float radiusY, bool half) {
  std::vector<Vector2> out;
  double step = 2 * std::numbers::pi / samples;
  for (int s = 0; s < samples; ++s) {
    double angle = (half ? step / 2 : 0) + step * s;
    out.push_back({radiusX * static_cast<float>(std::cos(angle)), radiusY * static_cast<float>(std::sin(angle))});
  }
  return out;
}

std::vector<OutlineCase> OutlineCases() {
  // x is the outer loop and y the inner one, both rising, with the centre left out. The order
  // matters because the test compares copy by copy.
  std::vector<Vector2> eight = {{-2, -3}, {-2, 0}, {-2, 3}, {0, -3}, {0, 3}, {2, -3}, {2, 0}, {2, 3}};
  // Two half samples in x divide the distance 2 into steps of 1, and one in y keeps the full step
  // of 3. That makes 5 x 3 positions less the centre, or 14 copies.
  std::vector<Vector2> box21;
  for (int i = -2; i <= 2; ++i)
    for (int j = -1; j <= 1; ++j)
      if (i || j) box21.push_back({1.0f * static_cast<float>(i), 3.0f * static_cast<float>(j)});
  // The defaults give two circles: four samples at half the distance, turned by half a step, then
  // six at the full distance, not turned. That is 10 copies in all.
  std::vector<Vector2> circles = Ring(4, 1, 1.5f, true);
  for (Vector2 v : Ring(6, 2, 3, false)) circles.push_back(v);
  return {
      {"Outline8", [](engine::GameObject& o) { o.AddComponent<qz::Outline8>()->set_effectDistance({2, 3}); }, eight},
      {"BoxOutlineDefaults",
       [](engine::GameObject& o) { o.AddComponent<qz::BoxOutline>()->set_effectDistance({2, 3}); }, eight},
      {"BoxOutline2x1",
       [](engine::GameObject& o) {
         auto* box = o.AddComponent<qz::BoxOutline>();
         box->set_effectDistance({2, 3});
         box->set_halfSampleCountX(2);
       },
       box21},
      {"CircleOutlineDefaults",
       [](engine::GameObject& o) { o.AddComponent<qz::CircleOutline>()->set_effectDistance({2, 3}); }, circles},
  };
}

class OutlineTest : public TextEffectsTest, public ::testing::WithParamInterface<OutlineCase> {};

TEST_P(OutlineTest, CopiesTheMeshBeneathItInEachDirectionInOrder) {
  Text* plain = Label("ABCD");
  Update();
  std::vector<UIVertex> original = Stream(*plain);
  // Four letters of six vertices each. This fails early if the label was not laid out, since an
  // empty mesh would let the loops below pass without comparing anything.
  ASSERT_EQ(original.size(), 24u);
  plain->gameObject()->SetActive(false);

  Text* outlined = Label("ABCD");
  GetParam().add(*outlined->gameObject());
  Update();
  std::vector<UIVertex> out = Stream(*outlined);
  const auto& offsets = GetParam().offsets;
  // One block of 24 vertices per copy and one for the label: eight offsets give 24 x 9 = 216.
  ASSERT_EQ(out.size(), original.size() * (offsets.size() + 1));
  std::size_t n = original.size();
  for (std::size_t copy = 0; copy < offsets.size(); ++copy) {
    for (std::size_t k = 0; k < n; ++k) {
      const UIVertex& v = out[copy * n + k];
      ASSERT_NEAR(v.position.x - original[k].position.x, offsets[copy].x, 1e-4) << copy;
      ASSERT_NEAR(v.position.y - original[k].position.y, offsets[copy].y, 1e-4) << copy;
      ASSERT_EQ(v.color.r, 0);
      ASSERT_EQ(v.color.a, original[k].color.a == 255 ? 128 : v.color.a) << "the effect colour, alpha scaled";
    }
  }
  // Later triangles are drawn over earlier ones, so the unchanged label must be the last block or
  // the copies would cover it.
  for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(out[offsets.size() * n + k], original[k]) << "the label itself last";
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutlineTest, ::testing::ValuesIn(OutlineCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextEffectsTest, OutlineSettersCorrectTheirValuesAndRebuildTheMesh) {
  Text* text = Label("A");
  auto* box = text->gameObject()->AddComponent<qz::BoxOutline>();
  auto* circle = text->gameObject()->AddComponent<qz::CircleOutline>();
  // Brings the mesh up to date first, so that the dirty flag read after the first setter is due to
  // that setter and not to adding the components.
  Update();
  // Values out of range are corrected, not refused: the half sample count is held between 1 and
  // 20, the circle count and the increment are at least 1, and the first circle has at least 2
  // samples.
  box->set_halfSampleCountX(50);
  EXPECT_EQ(box->halfSampleCountX(), 20);
  EXPECT_TRUE(text->verticesDirty());
  box->set_halfSampleCountY(0);
  EXPECT_EQ(box->halfSampleCountY(), 1);
  circle->set_circleCount(0);
  circle->set_firstSample(1);
  circle->set_sampleIncrement(-3);
  EXPECT_EQ(circle->circleCount(), 1);
  EXPECT_EQ(circle->firstSample(), 2);
  EXPECT_EQ(circle->sampleIncrement(), 1);
}

TEST_F(TextEffectsTest, CircleOutlineTooLargeForAMeshIsLeftOut) {
  Text* text = Label("ABCD");
  auto* circle = text->gameObject()->AddComponent<qz::CircleOutline>();
  // Circles of 4, 6, 8 and so on samples add up to n x n + 3 x n copies, here 10,000,300,000,
  // while int ends near 2.1 x 10^9. The size has to be worked out in a wider type before anything
  // is allocated.
  circle->set_circleCount(100000);  // from content: 10^10 copies, past int's range
  // The capture must exist before Update, because the message is logged while the mesh is rebuilt.
  testsupport::LogCapture log;
  Update();
  EXPECT_EQ(Stream(*text).size(), 24u);
  EXPECT_TRUE(log.Contains("CircleOutline:"));
}

// --- letter spacing ---

struct SpacingCase {
  const char* name;
  const char* text;
  engine::ui::TextAnchor alignment;
  // At font size 20 a value of 10 moves a character by 2 units and a value of 5 by 1.
  float spacing, chinese, english;
  bool richText;
  std::vector<float> shifts;  // per character of the text (tags and line breaks included)
  float width = 600;
};

class LetterSpacingTest : public TextEffectsTest, public ::testing::WithParamInterface<SpacingCase> {};

TEST_P(LetterSpacingTest, ShiftsEachCharacterByItsKindsAccumulatedSpacing) {
  const SpacingCase& c = GetParam();
  Text* plain = Label(c.text, c.width);
  // Both labels get the same alignment, so the differences measured below come from the effect
  // alone.
  plain->set_alignment(c.alignment);
  Update();
  std::vector<UIVertex> original = Stream(*plain);
  plain->gameObject()->SetActive(false);

  Text* spaced = Label(c.text, c.width);
  spaced->set_alignment(c.alignment);
  auto* effect = spaced->gameObject()->AddComponent<qz::LetterSpacing>();
  effect->useRichText = c.richText;
  effect->set_spacing(c.spacing);
  effect->set_ChineseSpacing(c.chinese);
  effect->set_EnglisSpacing(c.english);
  Update();
  std::vector<UIVertex> out = Stream(*spaced);
  ASSERT_EQ(out.size(), original.size());
  // Tags and line breaks have quads too, so "ab\ncd" needs five shifts for its 30 vertices. A case
  // with a shift too few or too many stops here.
  ASSERT_EQ(out.size(), 6 * c.shifts.size());
  for (std::size_t ch = 0; ch < c.shifts.size(); ++ch)
    for (std::size_t k = 6 * ch; k < 6 * ch + 6; ++k) {
      // A character moves as a whole, so its six vertices share one shift and their heights stay
      // equal.
      EXPECT_NEAR(out[k].position.x - original[k].position.x, c.shifts[ch], 1e-4) << "character " << ch;
      EXPECT_EQ(out[k].position.y, original[k].position.y);
    }
}

using engine::ui::TextAnchor;
// Letters add to a running sum: in "中a文" the shifts are 2, 2 + 1 = 3 and 3 + 2 = 5. Digits do not:
// in "a12" they stand at indexes 1 and 2 and get 1 x 2 and 2 x 2. A line break gets 0 and resets
// the sum. With "<b>ab</b>c" and rich text on, the tag characters get 0 and c carries on from b's
// 4 to 6; with it off, each character of the tag is spaced like any other. In a width of 65 three
// ideographs fit on a line, so the shifts run 2, 4, 6 twice.
INSTANTIATE_TEST_SUITE_P(
    Runs, LetterSpacingTest,
    ::testing::Values(
        SpacingCase{"English", "abc d", TextAnchor::UpperLeft, 0, 0, 10, false, {2, 4, 6, 8, 10}},
        SpacingCase{"Chinese", "中文字", TextAnchor::UpperLeft, 0, 10, 0, false, {2, 4, 6}},
        SpacingCase{"MixedAccumulates", "中a文", TextAnchor::UpperLeft, 0, 10, 5, false, {2, 3, 5}},
        // Digits take the general spacing by their visible index, whatever came before.
        SpacingCase{"Digits", "a12", TextAnchor::UpperLeft, 10, 0, 10, false, {2, 2, 4}},
        SpacingCase{"LinesStartAgain", "ab\ncd", TextAnchor::UpperLeft, 0, 0, 10, false, {2, 4, 0, 2, 4}},
        // The line shift comes from the general spacing only: none here.
        SpacingCase{"CentredEnglishOnly", "ab", TextAnchor::MiddleCenter, 0, 0, 10, false, {2, 4}},
        // (L - 1) × g × 0.5 = 1 off every character, accumulating for English.
        SpacingCase{"CentredGeneral", "ab", TextAnchor::MiddleCenter, 10, 0, 0, false, {-1, -2}},
        // Tags are skipped and left where they are.
        SpacingCase{"BoldTagSkipped", "<b>ab</b>c", TextAnchor::UpperLeft, 0, 0, 10, true,
                    {0, 0, 0, 2, 4, 0, 0, 0, 0, 6}},
        SpacingCase{"TagsCountWithoutRichText", "<b>a", TextAnchor::UpperLeft, 0, 0, 10, false, {2, 4, 6, 8}},
        // Wrapped at a blank: the blank goes with the break, the next line starts again.
        SpacingCase{"WrappedAtABlank", "ab cd", TextAnchor::UpperLeft, 0, 0, 10, false, {2, 4, 0, 2, 4}, 30},
        // Wrapped between ideographs: every character keeps its spacing.
        SpacingCase{"WrappedCjk", "中文字中文字", TextAnchor::UpperLeft, 0, 10, 0, false, {2, 4, 6, 2, 4, 6}, 65}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextEffectsTest, LetterSpacingLeavesCutOffCharactersAloneAndNeedsAText) {
  Text* text = Label("ab\ncd\nef", 300, 30);  // one line fits
  auto* effect = text->gameObject()->AddComponent<qz::LetterSpacing>();
  effect->set_EnglisSpacing(10);
  Update();
  // Three characters, "a", "b" and the line break, make 18 vertices. The text has eight
  // characters, so the effect must not index the mesh by the length of the text.
  EXPECT_EQ(Stream(*text).size(), 18u);

  auto bare = engine::GameObject::Create("bare", canvasObject_->transform(), true);
  auto* lonely = bare->AddComponent<qz::LetterSpacing>();
  testsupport::LogCapture log;
  std::vector<UIVertex> verts(6);
  // Called directly with the vertices of one character, because an object without a Text has no
  // label mesh to rebuild.
  lonely->ModifyVertices(verts);
  EXPECT_TRUE(log.Contains("LetterSpacing: Missing Text component"));
}

// The order of the tests decides the kind: the Roman numeral twelve counts as a number because
// numbers are looked for first. The full-width comma is no letter, so it takes the English spacing
// even within Chinese text.
TEST(LetterSpacingKindTest, NumbersThenOtherLettersAreChineseAndTheRestEnglish) {
  using Kind = qz::LetterSpacing::ECharKind;
  EXPECT_EQ(qz::LetterSpacing::KindOf(U'7'), Kind::Number);
  EXPECT_EQ(qz::LetterSpacing::KindOf(U'Ⅻ'), Kind::Number);
  EXPECT_EQ(qz::LetterSpacing::KindOf(U'中'), Kind::Chinese);
  EXPECT_EQ(qz::LetterSpacing::KindOf(U'か'), Kind::Chinese);
  EXPECT_EQ(qz::LetterSpacing::KindOf(U'a'), Kind::English);
  EXPECT_EQ(qz::LetterSpacing::KindOf(U'，'), Kind::English);
  EXPECT_EQ(qz::LetterSpacing::KindOf(U' '), Kind::English);
}

// --- best fit, no-break spaces, cycling texts ---

TEST_F(TextEffectsTest, BestFitSqueezesPastTheLimitAndTheWidthFollowsNextFrame) {
  Text* text = Label("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 600, 100, 20);
  // Without Overflow the 26 letters could wrap at the label's width, and the measured width would
  // no longer be that of one line.
  text->set_horizontalOverflow(engine::ui::HorizontalWrapMode::Overflow);
  auto* fit = text->gameObject()->AddComponent<qz::UITextBestFit>();
  fit->charecterLimit = 10;
  fit->fitWidth = true;
  loop_->Step();
  Update();
  auto width = [&] {
    auto verts = Stream(*text);
    float low = 1e9f, high = -1e9f;
    for (const auto& v : verts) low = std::min(low, v.position.x), high = std::max(high, v.position.x);
    return high - low;
  };
  // The limit of 10 characters at font size 20 allows 10 x 20 = 200 units, into which all 26
  // letters are squeezed.
  EXPECT_NEAR(width(), 200, 1e-3);
  EXPECT_FLOAT_EQ(fit->currentWidth, 200);
  loop_->Step();
  EXPECT_FLOAT_EQ(text->rectTransform()->rect().width, 200);
  // The fitted width becomes the width of the rectangle, which feeds the next layout. Further
  // frames show that the result does not shrink or grow step by step.
  for (int frame = 0; frame < 3; ++frame) loop_->Step();
  EXPECT_FLOAT_EQ(text->rectTransform()->rect().width, 200) << "stable once fitted";

  fit->charecterLimit = 0;  // no limit: the natural width
  fit->fitWidth = false;
  text->set_text("ABC");
  Update();
  // The natural width depends on the font's glyphs, so the check gives a range: more than one and
  // less than three full widths of 20.
  EXPECT_GT(fit->currentWidth, 20);
  EXPECT_LT(fit->currentWidth, 60);
}

TEST_F(TextEffectsTest, NonBreakingSpaceReplacesEverySpace) {
  Text* text = Label("A B");
  text->gameObject()->AddComponent<qz::NonBreakingSpace>();
  // Adding the component converts the text already there, with no frame in between. Text set later
  // is converted as well, and two spaces in a row become two no-break spaces.
  EXPECT_EQ(text->text(), "A\u00A0B");
  text->set_text("x y  z");
  EXPECT_EQ(text->text(), "x\u00A0y\u00A0\u00A0z");
}

TEST_F(TextEffectsTest, TextGifCyclesItsTextsAtItsInterval) {
  auto object = engine::GameObject::Create("gif", canvasObject_->transform(), true);
  // No Text is added by hand, yet gif->text() is used below: the component sees to it that there
  // is a label.
  auto* gif = object->AddComponent<qz::UITextGif>();
  gif->texts = {"one", "two"};
  gif->interval = 0.5f;
  std::vector<std::string> shown;
  for (int frame = 0; frame < 50; ++frame) {  // 1.67 s
    loop_->Step();
    // Records a text when it differs from the last one seen. With changes at 0.5, 1.0 and 1.5 s,
    // the 50 frames show four entries, the last two after the list has started again.
    if (shown.empty() || shown.back() != gif->text()->text()) shown.push_back(gif->text()->text());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"one", "two", "one", "two"}));
}

TEST_F(TextEffectsTest, TemplatesCreateTheTextWidgetsAndEffectsWithTheirProperties) {
  // Templates name components by type string, so both sets of types must be registered before
  // Instantiate looks them up.
  engine::ui::RegisterWidgetTypes();
  qz::RegisterTextWidgetTypes();
  auto object = engine::SceneManager::Instantiate(nlohmann::json::parse(R"({
      "name": "chat", "rect": {},
      "components": [
        {"type": "UIText", "text": "see <url=item:5>sword</url>", "fontSize": 24, "raycastFilter": true},
        {"type": "LetterSpacing", "EnglisSpacing": 10, "useRichText": true},
        {"type": "BoxOutline", "effectDistance": [2, 2], "halfSampleCountX": 30},
        {"type": "CircleOutline", "circleCount": 3},
        {"type": "UITextBestFit", "charecterLimit": 8, "fitWidth": true}
      ]})"),
                                                  canvasObject_->transform());
  ASSERT_NE(object, nullptr);
  auto* text = object->GetComponent<qz::UIText>();
  ASSERT_NE(text, nullptr);
  // The link markup is taken out of the text shown and kept as an entry in urlInfos.
  EXPECT_EQ(text->text(), "see sword");
  EXPECT_EQ(text->urlInfos().size(), 1u);
  EXPECT_EQ(text->fontSize(), 24);
  EXPECT_TRUE(text->raycastFilter);
  EXPECT_EQ(object->GetComponent<qz::LetterSpacing>()->EnglisSpacing(), 10);
  EXPECT_TRUE(object->GetComponent<qz::LetterSpacing>()->useRichText);
  // The template asks for 30 and gets 20, so values from templates pass through the same limit as
  // the setter.
  EXPECT_EQ(object->GetComponent<qz::BoxOutline>()->halfSampleCountX(), 20);
  EXPECT_EQ(object->GetComponent<qz::BoxOutline>()->effectDistance(), (Vector2{2, 2}));
  EXPECT_EQ(object->GetComponent<qz::CircleOutline>()->circleCount(), 3);
  EXPECT_EQ(object->GetComponent<qz::UITextBestFit>()->charecterLimit, 8);

  // A number where a bool is expected makes the whole instantiation throw; the wrong value is not
  // replaced by a default.
  EXPECT_THROW(engine::SceneManager::Instantiate(
                   nlohmann::json::parse(R"({"name": "bad", "components": [{"type": "UIText", "raycastFilter": 3}]})")),
               std::runtime_error);
}

}  // namespace
