// The screen classes' members that the game's scripts may use, with their
// access, as the client registers them: a member missing, or a read-write
// property that became read-only (or the reverse), breaks downloaded scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "lua/LuaTestHost.h"
#include "support/TestSupport.h"

namespace {

// The expected members of one class. Only what is listed gets checked, so a class may offer more
// without failing a test, and creatable has to be given only where it is true.
struct Surface {
  const char* name;
  std::vector<std::string> methods;
  std::vector<std::string> readWrite;  // properties, fields and static properties
  std::vector<std::string> readOnly;
  bool creatable = false;
};

// What a class offers, its bases' members included.
struct Offered {
  std::map<std::string, bool> properties;  // name -> writable
  std::vector<std::string> methods;
  bool creatable = false;
  bool found = false;
};

// Gathers the members by walking from the class up through its base names until a name is empty or
// not registered. An unregistered base just ends the walk and keeps what was gathered so far; if
// the class itself is unregistered, found stays false.
Offered Collect(const std::vector<qz::ClassSummary>& classes, std::string name) {
  Offered offered;
  while (!name.empty()) {
    const qz::ClassSummary* summary = nullptr;
    for (const auto& cls : classes)
      if (cls.name == name) summary = &cls;
    if (summary == nullptr) break;
    // Taken on the first round only: whether scripts can create the class depends on the class
    // itself, not on its bases.
    if (!offered.found) offered.creatable = summary->creatable;
    offered.found = true;
    // A method that a base also lists appears twice, which does no harm because the test only
    // searches for it.
    offered.methods.insert(offered.methods.end(), summary->methods.begin(), summary->methods.end());
    // emplace leaves an existing entry alone, so the access declared by the derived class wins
    // over that of its base. If a class offers a name read-only and its base offers it writable,
    // it is recorded as read-only. Within one class, properties win over statics.
    for (const auto* members : {&summary->properties, &summary->statics})
      for (const auto& member : *members) offered.properties.emplace(member.name, member.writable);
    name = summary->base;
  }
  return offered;
}

class ScreenClassesSurfaceTest : public ::testing::TestWithParam<Surface> {};

TEST_P(ScreenClassesSurfaceTest, OffersEveryMemberWithItsAccess) {
  luatest::LuaTestHost host;
  const Surface& expected = GetParam();
  const Offered offered = Collect(host.state().registry().Summaries(), expected.name);
  // Stops here for an unregistered class, as otherwise each of its members would be reported
  // missing as well.
  ASSERT_TRUE(offered.found) << expected.name << " is not registered";
  EXPECT_EQ(offered.creatable, expected.creatable) << expected.name;
  // Missing methods do not stop the test, so one run names all of them.
  for (const auto& method : expected.methods)
    EXPECT_NE(std::find(offered.methods.begin(), offered.methods.end(), method), offered.methods.end())
        << expected.name << "." << method << " is missing";
  // Runs the same check over both lists, each paired with the access its names must have, so a
  // change of access in either direction is caught.
  for (const auto& [list, writable] : {std::pair{&expected.readWrite, true}, std::pair{&expected.readOnly, false}}) {
    for (const auto& property : *list) {
      auto it = offered.properties.find(property);
      // This has to be an assertion that ends the test, because the next line reads through the
      // iterator, which is not allowed at the end of the map.
      ASSERT_NE(it, offered.properties.end()) << expected.name << "." << property << " is missing";
      EXPECT_EQ(it->second, writable) << expected.name << "." << property << (writable ? " must be writable" : " must be read-only");
    }
  }
}

// Each row gives the methods, then the writable members, then the read-only ones. Names are
// compared exactly, so spellings such as "gameObjct" or "SetAnimateCallBck" must stay as
// registered, since scripts look them up by the same text. Making a member read-only or writable
// means moving its name to the other list. TextChecker is the one row that expects a creatable
// class. CaseName supplies the test names, as the dot in "UiEffect.GradientColor" is not allowed
// in one.
INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenClassesSurfaceTest,
    ::testing::Values(
        Surface{"UIController",
                {"FindGameObject", "FindCanvase", "FindImage", "FindText", "FindRawImage", "FindInputField",
                 "FindDropdown", "FindSlider", "FindScrollContent", "FindEvent", "FindToggle", "SelectToggle",
                 "Initialize", "SetFadeIn", "SetFadeOut", "Open", "Close", "Hide", "ChangeStyle",
                 "RebuilderRectTransfrom"},
                {"usePreviousStack", "gameObjects", "canvases", "images", "texts", "rawImages", "inputFields",
                 "dropdowns", "sliders", "scrollContents", "events", "toggles", "onOpen", "onClose", "onHide",
                 "onVisible"},
                {"canvas", "gameObjct", "transform", "visible"}},
        Surface{"UILuaEvent",
                {"ClearListener", "SetColor", "SetListener", "SetPassEvent", "ClearPassEvent", "PlayAudio",
                 "StartScale", "EndScale"},
                {"latestEventTime", "clickAudioPath", "clickScale", "parameter", "eventData"},
                {}},
        Surface{"UIEvent",
                {"OnCancel", "OnDeselect", "OnDrop", "OnInitializePotentialDrag", "OnMove", "OnPointerClick",
                 "OnPointerDown", "OnPointerEnter", "OnPointerExit", "OnPointerUp", "OnScroll", "OnSelect",
                 "OnUpdateSelected", "OnSubmit", "OnEndEdit", "SetListener", "SetPassEvent"},
                {"clickAudioPath", "clickScale", "parameter", "eventData"},
                {}},
        Surface{"UIEventDrag", {"OnBeginDrag", "OnDrag", "OnEndDrag", "SetListener"}, {"parameter"}, {}},
        Surface{"UIAnimationEvent", {"SetAnimateCallBck", "AnimateCallLua"}, {"parameter"}, {}},
        Surface{"UIDropdown", {"ClearOption", "AddOption", "AddListener", "SetInteractable"}, {"value"}, {}},
        Surface{"UIInputField", {"ClearListener", "AddListener"}, {"parameter", "onChangeEvent", "onEndEvent"}, {}},
        Surface{"UISlider", {"AddListener"}, {"parameter"}, {}},
        Surface{"SizeFitter", {"SetDirty"}, {}, {}},
        Surface{"UiEffect.GradientColor",
                {"ModifyMesh", "Refresh"},
                {"direction", "colorTop", "colorBottom", "colorLeft", "colorRight", "curve"},
                {}},
        Surface{"TextChecker",
                {"Check", "GetLength"},
                {},
                {"FullWidth", "AlphaNumeric", "Alphabetic", "Digits", "Emails", "IPAddress", "Chinese", "Account",
                 "Passwords", "Name"},
                true}),
    [](const auto& info) { return testsupport::CaseName(info.param.name); });

}  // namespace
