/*
 * Drives toggles, a dropdown, an input field, a slider and a scroll view with scripted pointer and
 * key events, then checks their values, visuals and notices. Each test builds its widgets,
 * collects what its listeners hear in local vectors and plays JSON event lines. Taps are aimed by
 * the numbers given to Add and Box, with y growing upwards, so moving a widget means working them
 * out again. Later steps build on the state that earlier ones left.
 */
#include <cmath>
#include <string>
#include <vector>

#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/InputTestScene.h"
#include "engine/ui/Mask.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace {

using namespace engine::ui;

class SelectableTest : public uitest::InputTestScene {
 protected:
  // Returns a whole event line with its newline, so the results can be joined with + into one
  // script. The key is inserted as it is: a quote or backslash would have to be escaped for JSON
  // by the caller.
  static std::string Key(const std::string& key, int frame) {
    return "{\"frame\": " + std::to_string(frame) + ", \"type\": \"key\", \"key\": \"" + key + "\"}\n";
  }
  static std::string Typed(const std::string& text, int frame) {
    return "{\"frame\": " + std::to_string(frame) + ", \"type\": \"text\", \"text\": \"" + text + "\"}\n";
  }
};

TEST_F(SelectableTest, ToggleGroupKeepsOneToggleOn) {
  auto* groupObject = Add("group", 0, 0, 300, 100);
  auto* group = groupObject->AddComponent<ToggleGroup>();
  std::vector<Toggle*> toggles;
  std::vector<std::string> changes;
  for (int i = 0; i < 3; ++i) {
    auto* object = Box("toggle" + std::to_string(i), 100.0f * i, 0, 100, 100, groupObject);
    auto* check = Box("check", 25, 25, 50, 50, object)->GetComponent<Image>();
    auto* toggle = object->AddComponent<Toggle>();
    toggle->set_graphic(check);
    toggle->set_group(group);
    // i is copied because it changes with the loop, while changes is shared by the three
    // listeners, which makes the order between toggles visible.
    toggle->AddValueChangedListener([&changes, i](bool on) { changes.push_back(std::to_string(i) + (on ? "+" : "-")); });
    toggles.push_back(toggle);
  }
  toggles[0]->set_isOn(true);
  changes.clear();
  Play(Tap(150, 50));
  EXPECT_FALSE(toggles[0]->isOn());
  EXPECT_TRUE(toggles[1]->isOn());
  // The order counts: the group switches the old toggle off before the new one reports that it is
  // on.
  EXPECT_EQ(changes, (std::vector<std::string>{"0-", "1+"}));
  EXPECT_FALSE(toggles[0]->graphic()->enabled()) << "the check mark of a toggle that is off is hidden";
  EXPECT_TRUE(toggles[1]->graphic()->enabled());

  Play(Tap(150, 50));
  EXPECT_TRUE(toggles[1]->isOn()) << "the group does not allow switching off";
  group->allowSwitchOff = true;
  Play(Tap(150, 50));
  EXPECT_FALSE(toggles[1]->isOn());
  EXPECT_FALSE(group->AnyTogglesOn());
}

TEST_F(SelectableTest, DropdownChoosesItsThirdOptionFromTheListBelowIt) {
  auto* object = Box("dropdown", 100, 400, 200, 30);
  auto* caption = Add("label", 0, 0, 200, 30, object)->AddComponent<Text>();
  auto* dropdown = object->AddComponent<Dropdown>();
  dropdown->set_captionText(caption);
  dropdown->AddOptions({"一", "二", "三", "四"});
  std::vector<int> chosen;
  dropdown->AddValueChangedListener([&](int value) { chosen.push_back(value); });
  EXPECT_EQ(caption->text(), "一");

  Play(Tap(200, 415));
  ASSERT_TRUE(dropdown->IsExpanded());
  ASSERT_EQ(dropdown->list()->transform()->childCount(), 4);
  auto* thirdLabel = dropdown->list()->transform()->GetChild(2)->Find("Item Label");
  ASSERT_NE(thirdLabel, nullptr);
  EXPECT_EQ(thirdLabel->gameObject()->GetComponent<Text>()->text(), "三");
  // Items of 30 units below the dropdown: the third spans y 310..340.
  Play(Tap(200, 325));
  EXPECT_FALSE(dropdown->IsExpanded());
  EXPECT_EQ(dropdown->value(), 2);
  EXPECT_EQ(caption->text(), "三");
  EXPECT_EQ(chosen, std::vector<int>{2});

  Play(Tap(200, 415));
  ASSERT_TRUE(dropdown->IsExpanded());
  Play(Tap(900, 100));  // the blocker
  EXPECT_FALSE(dropdown->IsExpanded());
  EXPECT_EQ(dropdown->value(), 2);
}

TEST_F(SelectableTest, TypingIntoAnInputFieldWithACharacterLimit) {
  auto* object = Box("field", 100, 100, 300, 40);
  auto* label = Add("text", 0, 0, 300, 40, object)->AddComponent<Text>();
  auto* hint = Add("hint", 0, 0, 300, 40, object)->AddComponent<Text>();
  hint->set_text("名字");
  auto* field = object->AddComponent<InputField>();
  field->set_textComponent(label);
  field->set_placeholder(hint);
  field->set_characterLimit(5);
  std::vector<std::string> changes, ends;
  field->AddValueChangedListener([&](const std::string& t) { changes.push_back(t); });
  field->AddEndEditListener([&](const std::string& t) { ends.push_back(t); });
  EXPECT_TRUE(hint->enabled());

  // The limit cuts the text to "hello", backspace leaves "hell", left puts the caret at 3 and 中
  // goes in there. Frames 3 to 6 keep this order after the tap.
  Play(Tap(200, 120) + Typed("hello world", 3) + Key("backspace", 4) + Key("left", 5) + Typed("中", 6));
  EXPECT_TRUE(field->isFocused());
  EXPECT_EQ(field->text(), "hel中l");
  EXPECT_EQ(label->text(), "hel中l");
  EXPECT_FALSE(hint->enabled());
  // Three notices: moving the caret changes no text, and the eleven characters typed in one event
  // give one.
  EXPECT_EQ(changes, (std::vector<std::string>{"hello", "hell", "hel中l"}));
  // Counted in characters: 中 takes three bytes in UTF-8, so a byte count would be 6.
  EXPECT_EQ(field->caretPosition(), 4);
  // The caret stands at the pen before the fifth character; a selection adds a band behind it.
  engine::Transform* caretObject = label->transform()->Find("Caret");
  ASSERT_NE(caretObject, nullptr);
  auto* caret = caretObject->gameObject()->GetComponent<Graphic>();
  ASSERT_EQ(caret->mesh().vertices.size(), 4u);
  float pen = label->cachedTextGenerator().characters().at(4).cursorPos.x;
  // The pen is measured from the label's left edge, which lies at 100 in the canvas like the
  // field's.
  EXPECT_NEAR(caret->mesh().vertices[0].position.x, 100 + pen, 0.01f);
  Play(Key("shift+left", 1));
  EXPECT_EQ(caret->mesh().vertices.size(), 8u);
  Play(Key("right", 1));
  EXPECT_EQ(caret->mesh().vertices.size(), 4u);

  Play(Key("return", 1));
  EXPECT_TRUE(caret->mesh().vertices.empty()) << "no caret once editing ended";
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ends, std::vector<std::string>{"hel中l"});

  // typed goes in as one event, kept is the field's own text and shown is what the label draws.
  // The last two differ for the password, whose text stays whole behind the asterisks.
  struct Case {
    InputField::ContentType type;
    const char* typed;
    const char* kept;
    const char* shown;
  };
  // The filters judge a character by what was kept before it. In "-12-a3" the first minus stands
  // at the start and stays, while the second goes along with the letter; in "a@b@c..d" the second
  // @ and the second of two adjoining dots go.
  const Case cases[] = {
      {InputField::ContentType::IntegerNumber, "-12-a3", "-123", "-123"},
      {InputField::ContentType::DecimalNumber, "1.2.3", "1.23", "1.23"},
      {InputField::ContentType::Alphanumeric, "a_b 9", "ab9", "ab9"},
      {InputField::ContentType::Name, "john  doe", "John Doe", "John Doe"},
      {InputField::ContentType::EmailAddress, "a@b@c..d", "a@bc.d", "a@bc.d"},
      {InputField::ContentType::Password, "secret", "secret", "******"},
  };
  // 0 means no limit: with the five from above, "John Doe" could not keep its eight characters.
  field->set_characterLimit(0);
  for (const auto& c : cases) {
    field->set_contentType(c.type);
    field->set_text("");
    Play(Tap(200, 120) + Typed(c.typed, 3));
    EXPECT_EQ(field->text(), c.kept) << c.typed;
    EXPECT_EQ(label->text(), c.shown) << c.typed;
    // Ends editing after the checks, so the next case can set type and text and start a new edit
    // with its tap.
    Play(Key("escape", 1));
  }
}

TEST_F(SelectableTest, ASliderFollowsThePointerAndPlacesItsFillAndHandle) {
  auto* object = Add("slider", 100, 100, 200, 20);
  auto* background = Box("background", 0, 0, 200, 20, object);
  (void)background;
  auto* fillArea = Add("fill area", 0, 0, 200, 20, object);
  auto* fill = Box("fill", 0, 0, 0, 0, fillArea);
  fill->rectTransform()->set_anchorMax({0, 1});
  auto* handleArea = Add("handle area", 0, 0, 200, 20, object);
  auto* handle = Box("handle", 0, 0, 10, 20, handleArea);
  auto* slider = object->AddComponent<Slider>();
  slider->set_fillRect(fill->rectTransform());
  slider->set_handleRect(handle->rectTransform());
  slider->SetRange(0, 8);
  slider->set_wholeNumbers(true);

  // 151 of 200 units times 8 is 6.04, which whole numbers round to 6.
  Play(Tap(251, 110));  // three quarters of the way: 6 of 8
  EXPECT_FLOAT_EQ(slider->value(), 6);
  EXPECT_FLOAT_EQ(fill->rectTransform()->anchorMax().x, 0.75f);
  EXPECT_FLOAT_EQ(handle->rectTransform()->anchorMin().x, 0.75f);

  slider->set_direction(Slider::Direction::RightToLeft);
  Play(R"({"frame": 1, "type": "down", "x": 290, "y": 110}
{"frame": 2, "type": "move", "x": 130, "y": 110}
{"frame": 3, "type": "up", "x": 130, "y": 110})");
  EXPECT_FLOAT_EQ(slider->value(), 7);  // 30 of 200 from the left is 85 % from the right
  // The 85 % give 6.8, rounded to 7. The fill now grows from the right, so its left anchor moves,
  // to 0.125.
  EXPECT_FLOAT_EQ(fill->rectTransform()->anchorMin().x, 1 - 7.0f / 8);
  Play(Key("left", 1));
  EXPECT_FLOAT_EQ(slider->value(), 8) << "left moves a right-to-left slider up";
}

TEST_F(SelectableTest, AFlungScrollViewComesToRestInsideItsBounds) {
  auto* view = Box("view", 100, 100, 200, 200);
  view->AddComponent<RectMask2D>();
  auto* content = Box("content", 0, 0, 200, 1000, view);
  // Stretched across the view's width and hung from its top, so sizeDelta adds 0 to the width and
  // anchored y is the distance scrolled, from 0 to 800.
  content->rectTransform()->set_anchorMin({0, 1});
  content->rectTransform()->set_anchorMax({1, 1});
  content->rectTransform()->set_pivot({0.5f, 1});
  content->rectTransform()->set_anchoredPosition({0, 0});
  content->rectTransform()->set_sizeDelta({0, 1000});
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->set_content(content->rectTransform());
  scroll->horizontal = false;
  std::vector<float> positions;
  scroll->AddValueChangedListener([&](engine::Vector2 p) { positions.push_back(p.y); });
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 1e-3);

  // Drag up 200 units over four frames, then let go: the content keeps moving. The first
  // 50 units go to the drag threshold: the drag starts where the pointer then is.
  Play(R"({"frame": 1, "type": "down", "x": 200, "y": 120}
{"frame": 2, "type": "move", "x": 200, "y": 170}
{"frame": 3, "type": "move", "x": 200, "y": 220}
{"frame": 4, "type": "move", "x": 200, "y": 270}
{"frame": 5, "type": "move", "x": 200, "y": 320}
{"frame": 6, "type": "up", "x": 200, "y": 320})", 0);
  float released = content->rectTransform()->anchoredPosition().y;
  EXPECT_NEAR(released, 150, 1);
  EXPECT_GT(scroll->velocity().y, 500);
  int frames = 0;
  // Waits for a velocity of exactly zero; the cap keeps a view that never settles from hanging the
  // test.
  while (!(scroll->velocity() == engine::Vector2{}) && frames < 600) {
    loop_->Step();
    ++frames;
  }
  EXPECT_LT(frames, 600) << "the view never came to rest";
  float rest = content->rectTransform()->anchoredPosition().y;
  EXPECT_GT(rest, released + 100) << "inertia carried it on";
  EXPECT_LE(rest, 800.01f) << "it rests inside its bounds";
  EXPECT_FALSE(positions.empty());

  // Pulled far past the top, an elastic view gives only part of the way, then springs back.
  float pull = rest + 300;
  // The press and the first move get past the threshold and start the drag at y 250. Going down by
  // rest + 300 from there brings the content back to the top end and asks for 300 more.
  Play(R"({"frame": 1, "type": "down", "x": 200, "y": 290}
{"frame": 2, "type": "move", "x": 200, "y": 250})");
  Play("{\"frame\": 1, \"type\": \"move\", \"x\": 200, \"y\": " + std::to_string(250 - pull) + "}\n", 0);
  float stretched = content->rectTransform()->anchoredPosition().y;
  // 300 past the end of a 200 tall view: 300 * 0.55 / 200 = 0.825 and 1 - 1 / 1.825 = 0.452, so
  // about 90.4 units show. The stretch approaches the view's height but cannot reach it.
  float expected = -(1 - 1 / (300 * 0.55f / 200 + 1)) * 200;
  EXPECT_NEAR(stretched, expected, 0.5f);
  for (int i = 0; i < 10; ++i) loop_->Step();  // held still: the drag's speed fades
  Play("{\"frame\": 1, \"type\": \"up\", \"x\": 200, \"y\": " + std::to_string(250 - pull) + "}\n");
  for (int i = 0; i < 300 && !(scroll->velocity() == engine::Vector2{}); ++i) loop_->Step();
  EXPECT_NEAR(content->rectTransform()->anchoredPosition().y, 0, 0.5f);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 1e-3);
}

}  // namespace
