/*
 * Checks that a scene template written as JSON becomes live UI widgets with the properties it
 * states, and that a faulty template is refused with a message that locates the mistake. Object
 * builds the JSON of one node, nodes nest through its children argument, and the fixture's Load
 * hands the finished list to the scene manager and returns the first root. Widget types have to be
 * registered before a load, which SetUp does. The tests run no frame themselves, so they read what
 * is in place straight after loading or after a setter call.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"

#include "engine/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/Mask.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/WidgetTypes.h"

namespace {

using namespace engine::ui;
using engine::GameObject;
using nlohmann::json;

// Gives the node a fixed 100 x 100 rectangle at the parent's bottom-left corner, since no check
// here depends on a node's size. A brace list becomes a JSON object when each element is a pair
// that starts with a string, and an array otherwise, so the pair for pivot turns into a key with
// an array of two numbers.
json Object(const std::string& name, json components, json children = json::array()) {
  return {{"name", name},
          {"rect", {{"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"pivot", {0, 0}}, {"anchoredPosition", {0, 0}},
                    {"sizeDelta", {100, 100}}}},
          {"components", components},
          {"children", children}};
}

class WidgetTemplateTest : public ::testing::Test {
 protected:
  // Templates name their components by strings such as "Image", so these names must be known
  // before Load runs. With both tests in one process this is called twice, and the second call
  // must do no harm.
  void SetUp() override { RegisterWidgetTypes(); }
  // Returns the first root without ownership, so the pointer is good only while the scene keeps
  // that object. The list needs at least one object for front() to return. A template fault comes
  // out of here as a std::runtime_error.
  GameObject* Load(json objects) {
    engine::SceneManager::LoadScene({{"name", "Widgets"}, {"objects", objects}});
    return engine::SceneManager::Roots().front().get();
  }
  // As a member it is constructed before SetUp and destroyed after the test body, so the engine
  // exists during registration, loading and checking.
  engine::FrameLoop loop_;
};

TEST_F(WidgetTemplateTest, EveryWidgetAndItsPropertiesComeFromTheTemplate) {
  // Toggle A starts on and names its check mark by a path relative to itself, so Check is A's
  // child. B leaves out isOn and graphic.
  json toggles = json::array({Object("A", {{{"type", "Image"}}, {{"type", "Toggle"}, {"isOn", true}, {"graphic", "Check"}}},
                                     {Object("Check", {{{"type", "Image"}}})}),
                              Object("B", {{{"type", "Image"}}, {{"type", "Toggle"}}})});
  // The range starts at 1, so the normalized value is not value / maxValue: 3 lies at (3 - 1) / (5
  // - 1) = 0.5.
  json slider = Object("Slider", {{{"type", "Slider"}, {"minValue", 1}, {"maxValue", 5}, {"wholeNumbers", true}, {"value", 3},
                                   {"direction", "BottomToTop"}, {"fillRect", "Fill"}, {"handleRect", "Handle"}}},
                       {Object("Fill", {{{"type", "Image"}}}), Object("Handle", {{{"type", "Image"}}})});
  // Properties that point at other nodes, such as content, captionText and toggles, hold child
  // paths relative to the node that carries the component. Those children are part of the same
  // JSON, so a path can be resolved only after they have been created.
  json root = Object(
      "Canvas",
      {{{"type", "Canvas"}, {"sortOrder", 3}},
       {{"type", "CanvasScaler"}, {"referenceResolution", {800, 600}}, {"matchWidthOrHeight", 0.5}},
       {{"type", "CanvasGroup"}, {"alpha", 0.5}, {"blocksRaycasts", false}}},
      {Object("Label", {{{"type", "Text"}, {"text", "<b>你好</b>"}, {"fontSize", 30}, {"fontStyle", "BoldAndItalic"},
                         {"alignment", "MiddleCenter"}, {"horizontalOverflow", "Overflow"}, {"bestFit", true},
                         {"minSize", 12}, {"maxSize", 36}, {"lineSpacing", 1.5}},
                        {{"type", "Outline"}, {"effectColor", {1, 0, 0, 1}}, {"effectDistance", {2, 2}}},
                        {{"type", "Shadow"}, {"useGraphicAlpha", false}}}),
       Object("Picture", {{{"type", "Image"}, {"imageType", "Filled"}, {"fillMethod", "Radial180"}, {"fillAmount", 0.25},
                           {"fillOrigin", 2}, {"fillClockwise", false}, {"color", {1, 1, 0, 1}}},
                          {{"type", "Mask"}, {"showMaskGraphic", false}},
                          {{"type", "LayoutElement"}, {"preferredWidth", 40}, {"flexibleHeight", 2}}}),
       Object("Row", {{{"type", "HorizontalLayoutGroup"}, {"spacing", 4}, {"padding", {1, 2, 3, 4}},
                       {"childAlignment", "LowerRight"}, {"childForceExpandWidth", false}},
                      {{"type", "ContentSizeFitter"}, {"horizontalFit", "PreferredSize"}}}),
       Object("Grid", {{{"type", "GridLayoutGroup"}, {"cellSize", {30, 20}}, {"startCorner", "LowerLeft"},
                        {"constraint", "FixedColumnCount"}, {"constraintCount", 3}}}),
       Object("Tabs", {{{"type", "ToggleGroup"}, {"allowSwitchOff", true}, {"toggles", {"A", "B"}}}}, toggles),
       slider,
       Object("Choice", {{{"type", "Image"}}, {{"type", "Dropdown"}, {"options", {"x", {{"text", "y"}}}}, {"value", 1},
                                                 {"captionText", "Caption"}}},
              {Object("Caption", {{{"type", "Text"}}})}),
       Object("Field", {{{"type", "Image"}}, {{"type", "InputField"}, {"text", "12ab"}, {"contentType", "IntegerNumber"},
                                                {"characterLimit", 4}, {"textComponent", "Text"}, {"placeholder", "Hint"}}},
              {Object("Text", {{{"type", "Text"}}}), Object("Hint", {{{"type", "Text"}, {"text", "…"}}})}),
       Object("Scroll", {{{"type", "RectMask2D"}}, {{"type", "ScrollRect"}, {"content", "Content"}, {"horizontal", false},
                                                    {"movementType", "Clamped"}, {"decelerationRate", 0.5}}},
              {Object("Content", json::array())}),
       Object("Go", {{{"type", "Image"}}, {{"type", "Button"}, {"interactable", false}, {"transition", "None"},
                                            {"colors", {{"pressedColor", {0, 0, 1, 1}}}}}})});
  GameObject* canvas = Load(json::array({root}));
  // Paths start below the canvas, with a slash for each further level. The result of Find is
  // dereferenced at once, so a path must name a node of the template.
  auto find = [&](const char* path) { return canvas->transform()->Find(path)->gameObject(); };

  EXPECT_EQ(canvas->GetComponent<Canvas>()->sortOrder(), 3);
  EXPECT_EQ(canvas->GetComponent<CanvasScaler>()->referenceResolution, (engine::Vector2{800, 600}));
  EXPECT_FLOAT_EQ(canvas->GetComponent<CanvasGroup>()->alpha(), 0.5f);
  EXPECT_FALSE(canvas->GetComponent<CanvasGroup>()->blocksRaycasts());

  auto* label = find("Label")->GetComponent<Text>();
  EXPECT_EQ(label->text(), "<b>你好</b>");
  EXPECT_EQ(label->fontStyle(), FontStyle::BoldAndItalic);
  EXPECT_EQ(label->alignment(), TextAnchor::MiddleCenter);
  EXPECT_EQ(label->horizontalOverflow(), HorizontalWrapMode::Overflow);
  EXPECT_TRUE(label->resizeTextForBestFit());
  EXPECT_EQ(label->resizeTextMaxSize(), 36);
  EXPECT_FLOAT_EQ(label->lineSpacing(), 1.5f);
  EXPECT_EQ(find("Label")->GetComponent<Outline>()->effectDistance(), (engine::Vector2{2, 2}));
  // The node carries the Outline before the Shadow. Taking the last match reads the plain Shadow
  // even if the query returns the outline as well.
  EXPECT_FALSE(find("Label")->GetComponents<Shadow>().back()->useGraphicAlpha());

  auto* picture = find("Picture")->GetComponent<Image>();
  EXPECT_EQ(picture->type(), Image::Type::Filled);
  EXPECT_EQ(picture->fillMethod(), Image::FillMethod::Radial180);
  EXPECT_EQ(picture->fillOrigin(), 2);
  EXPECT_FALSE(picture->fillClockwise());
  EXPECT_FALSE(find("Picture")->GetComponent<Mask>()->showMaskGraphic());
  EXPECT_FLOAT_EQ(find("Picture")->GetComponent<LayoutElement>()->settings.flexibleHeight, 2);

  auto* row = find("Row")->GetComponent<HorizontalLayoutGroup>();
  EXPECT_EQ(row->padding, (RectOffset{1, 2, 3, 4}));
  EXPECT_EQ(row->childAlignment, TextAnchor::LowerRight);
  EXPECT_FALSE(row->childForceExpandWidth);
  EXPECT_EQ(find("Row")->GetComponent<ContentSizeFitter>()->horizontalFit, ContentSizeFitter::FitMode::PreferredSize);
  auto* grid = find("Grid")->GetComponent<GridLayoutGroup>();
  EXPECT_EQ(grid->startCorner, GridLayoutGroup::Corner::LowerLeft);
  EXPECT_EQ(grid->constraintCount, 3);

  auto* a = find("Tabs/A")->GetComponent<Toggle>();
  auto* b = find("Tabs/B")->GetComponent<Toggle>();
  EXPECT_EQ(a->group(), find("Tabs")->GetComponent<ToggleGroup>());
  EXPECT_TRUE(a->isOn());
  // The template put both toggles in one group, so switching B on must switch A off and disable
  // A's check mark, with no frame in between.
  b->set_isOn(true);
  EXPECT_FALSE(a->isOn());
  EXPECT_FALSE(a->graphic()->enabled());

  auto* s = find("Slider")->GetComponent<Slider>();
  EXPECT_FLOAT_EQ(s->value(), 3);
  EXPECT_EQ(s->direction(), Slider::Direction::BottomToTop);
  EXPECT_EQ(s->fillRect(), find("Slider/Fill")->rectTransform());
  // With BottomToTop the slider drives the fill's upper anchor along y, and it must have done so
  // by the end of the load.
  EXPECT_FLOAT_EQ(s->fillRect()->anchorMax().y, 0.5f);

  auto* choice = find("Choice")->GetComponent<Dropdown>();
  // An option may be a bare string or an object with a text key, and the template uses one of
  // each.
  EXPECT_EQ(choice->options.size(), 2u);
  EXPECT_EQ(choice->value(), 1);
  // The value counts from 0, so 1 selects the second option, whose text must already have reached
  // the caption.
  EXPECT_EQ(find("Choice/Caption")->GetComponent<Text>()->text(), "y");

  auto* field = find("Field")->GetComponent<InputField>();
  // IntegerNumber drops the letters of "12ab". The limit of 4 would have let the whole string
  // through, so the shortening comes from the content type alone.
  EXPECT_EQ(field->text(), "12");
  EXPECT_EQ(find("Field/Text")->GetComponent<Text>()->text(), "12");
  EXPECT_EQ(field->contentType(), InputField::ContentType::IntegerNumber);

  auto* scroll = find("Scroll")->GetComponent<ScrollRect>();
  EXPECT_EQ(scroll->content(), find("Scroll/Content")->rectTransform());
  EXPECT_FALSE(scroll->horizontal);
  EXPECT_EQ(scroll->movementType, ScrollRect::MovementType::Clamped);

  auto* go = find("Go")->GetComponent<Button>();
  EXPECT_FALSE(go->interactable());
  EXPECT_EQ(go->transition, Selectable::Transition::None);
  // The template's colors object holds pressedColor alone, so a partial color block must be
  // accepted.
  EXPECT_EQ(go->colors.pressedColor, (engine::Color{0, 0, 1, 1}));
}

// Each case breaks one property, and the error must name object, component and property joined by
// dots. In the Dropdown case the child X exists but has no components, so the complaint is about
// the component and not the path.
TEST_F(WidgetTemplateTest, FaultsNameTheObjectThePropertyAndWhatWasExpected) {
  // The words are a fragment of the message. The first one stops after UpperLeft, which leaves the
  // rest of the list of names free.
  const std::pair<json, const char*> cases[] = {
      {Object("T", {{{"type", "Text"}, {"alignment", "Middle"}}}), "T.Text.alignment must be one of UpperLeft"},
      {Object("S", {{{"type", "Slider"}, {"fillRect", "Nowhere"}}}), "S.Slider.fillRect must be the path of a child"},
      {Object("D", {{{"type", "Dropdown"}, {"captionText", "X"}}}, {Object("X", json::array())}),
       "D.Dropdown.captionText must be an object with the right component"},
      {Object("I", {{{"type", "Image"}, {"fillAmount", "half"}}}), "I.Image.fillAmount must be a number"},
      {Object("G", {{{"type", "ToggleGroup"}, {"toggles", {"Nobody"}}}}), "G.ToggleGroup.toggles names \"Nobody\""},
  };
  for (const auto& [object, words] : cases) {
    try {
      Load(json::array({object}));
      // Reached only when the load went through. It records the failure without leaving the loop,
      // so the remaining cases still run.
      ADD_FAILURE() << words;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(words), std::string::npos) << error.what();
    }
  }
}

}  // namespace
