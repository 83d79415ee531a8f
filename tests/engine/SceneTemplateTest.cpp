/*
 * Scenes are loaded from JSON text and checked for the objects, components and flags they produce,
 * for the reason given when a template is malformed, and for the nesting limit. The preference
 * tests then write, reopen and misread files in temporary folders. Scene manager, component
 * registry and preferences are all reached through static calls, so state outlives a single call:
 * a scene test makes its FrameLoop first and registers the component types it uses before loading,
 * and a preference test ends by opening an empty path, away from its temporary folder.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/ui/Text.h"
#include "engine/ui/WidgetTypes.h"
#include "support/TestSupport.h"

namespace {

using engine::FrameLoop;
using engine::GameObject;
using engine::SceneManager;

// Notes whether its object already had children when Awake ran, which holds only if the loader
// attaches the children before it wakes the components.
struct Label : engine::Behaviour {
  std::string text;
  bool childSeenAtAwake = false;
  void Awake() override { childSeenAtAwake = transform()->childCount() > 0; }
};

void RegisterLabel() {
  // A missing "text" becomes an empty string, but one of another type makes value() throw. The
  // malformed templates below rely on that for the Label whose text is 7.
  engine::ComponentRegistry::Register("Label", [](GameObject& object, const nlohmann::json& properties) {
    object.AddComponent<Label>()->text = properties.value("text", "");
  });
}

const char* kScene = R"({
  "name": "Start",
  "objects": [
    {"name": "UI", "rect": {"sizeDelta": [1024, 768]}, "components": [{"type": "Label", "text": "root"}],
     "children": [
       {"name": "UILoading", "active": false, "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        "children": [{"name": "Text_Loading", "rect": {}, "components": [{"type": "Label", "text": "..."}]}]}
     ]}
  ]})";

TEST(SceneTemplates, BuildObjectsComponentsAndActiveFlags) {
  FrameLoop loop;
  RegisterLabel();
  SceneManager::LoadScene(nlohmann::json::parse(kScene));
  GameObject* ui = GameObject::Find("UI");
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(SceneManager::activeSceneName(), "Start");
  auto* label = ui->GetComponent<Label>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text, "root");
  EXPECT_TRUE(label->childSeenAtAwake) << "components wake once the object is complete";
  // The lookup goes through the parent's transform, which must reach the child although it is
  // inactive.
  auto* loading = ui->transform()->Find("UILoading");
  ASSERT_NE(loading, nullptr);
  EXPECT_FALSE(loading->gameObject()->activeSelf());
  // The anchors span the whole parent and sizeDelta adds nothing, so the width is 1024 * (1 - 0) +
  // 0 = 1024. The rectangle has to be right even while the object is inactive.
  EXPECT_EQ(loading->gameObject()->rectTransform()->rect().width, 1024);
}

TEST(SceneTemplates, LoadingAnotherSceneKeepsOnlyPersistentObjects) {
  FrameLoop loop;
  RegisterLabel();
  auto kept = GameObject::Create("Coroutines");
  // The mark must be set before the load, because loading is what destroys the unmarked objects.
  // Both handles stay in scope so that destroyed() can still be asked afterwards.
  GameObject::DontDestroyOnLoad(kept.get());
  auto dropped = GameObject::Create("Temporary");
  SceneManager::LoadScene(nlohmann::json::parse(kScene));
  EXPECT_FALSE(kept->destroyed());
  EXPECT_TRUE(dropped->destroyed());
}

TEST(SceneTemplates, MalformedTemplatesFailWithTheirReason) {
  FrameLoop loop;
  RegisterLabel();
  // Without the widget types, the case with a "Text" component would fail as an unknown type and
  // never reach its fontSize.
  engine::ui::RegisterWidgetTypes();
  // The reason is only a fragment looked for in the message, so the wording around it is free to
  // change. The layer 4294967301 is 2^32 + 5: cut to 32 bits it would pass as layer 5, so the
  // range check has to come before the conversion.
  struct Case {
    const char* json;
    const char* reason;
  } cases[] = {
      {R"({"name": "x"})", "\"objects\""},
      {R"({"objects": [{"active": true}]})", "\"name\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "unknown component type 'Nope'"},
      {R"({"objects": [{"name": "A", "rect": {"pivot": [1]}}]})", "A.rect.pivot"},
      {R"({"name": 5, "objects": []})", "\"name\" must be a text"},
      {R"({"objects": [{"name": "A", "active": 1}]})", "object 'A'"},
      {R"({"objects": [{"name": "A", "layer": "top"}]})", "object 'A'"},
      {R"({"objects": [{"name": "A", "position": [0, "up", 0]}]})", "object 'A'"},
      {R"({"objects": [{"name": "A", "children": [{"name": "B", "scale": [1, null, 1]}]}]})", "object 'B'"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Label", "text": 7}]}]})", "object 'A'"},
      {R"({"objects": [{"name": "A", "layer": 1e30}]})", "\"layer\" is outside the int range"},
      {R"({"objects": [{"name": "A", "layer": 4294967301}]})", "\"layer\" is outside the int range"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Text", "fontSize": -1e300}]}]})",
       "\"fontSize\" is outside the int range"},
  };
  for (const auto& c : cases) {
    try {
      // The JSON library's own exceptions do not derive from std::runtime_error. A type error that
      // left LoadScene without being wrapped would miss the catch below and fail the test.
      SceneManager::LoadScene(nlohmann::json::parse(c.json));
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

// A scene of one chain of objects, depth levels deep.
nlohmann::json Chain(int depth) {
  // Built from the inside out: the deepest object comes first and each pass wraps it as the only
  // child of the next level up. Chain(3) puts level3 into level2 and that into level1; Chain(1)
  // skips the loop. json::array is spelled out because a brace list with one element can be taken
  // for the element itself.
  nlohmann::json object = {{"name", "level" + std::to_string(depth)}};
  for (int level = depth - 1; level >= 1; --level)
    object = {{"name", "level" + std::to_string(level)}, {"children", nlohmann::json::array({std::move(object)})}};
  return {{"objects", nlohmann::json::array({std::move(object)})}};
}

// The top object counts as level 1, so a chain of exactly kMaxDepth loads and one more level
// fails, with the error naming the first object that is too deep.
TEST(SceneTemplates, ObjectsNestAtMostTheDepthLimit) {
  FrameLoop loop;
  SceneManager::LoadScene(Chain(SceneManager::kMaxDepth));
  EXPECT_NE(GameObject::Find("level" + std::to_string(SceneManager::kMaxDepth)), nullptr);
  try {
    SceneManager::LoadScene(Chain(SceneManager::kMaxDepth + 1));
    ADD_FAILURE() << "accepted objects nested deeper than the limit";
  } catch (const std::runtime_error& e) {
    std::string expected = "'level" + std::to_string(SceneManager::kMaxDepth + 1) + "' nests deeper than " +
                           std::to_string(SceneManager::kMaxDepth);
    EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
  }
}

TEST(SceneTemplates, IntPropertiesKeepTheirValue) {
  FrameLoop loop;
  engine::ui::RegisterWidgetTypes();
  SceneManager::LoadScene(nlohmann::json::parse(
      R"({"objects": [{"name": "Title", "layer": 5, "rect": {}, "components": [{"type": "Text", "fontSize": 20.0}]}]})"));
  GameObject* title = GameObject::Find("Title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->layer(), 5);
  ASSERT_NE(title->GetComponent<engine::ui::Text>(), nullptr);
  // The template writes 20.0, a floating-point number in JSON, which must still be accepted as the
  // int 20.
  EXPECT_EQ(title->GetComponent<engine::ui::Text>()->fontSize(), 20);
}

TEST(Preferences, SurviveReopeningAndToleratesACorruptFile) {
  testsupport::TempDir dir;
  auto file = dir / "prefs.json";
  engine::PlayerPrefs::Open(file);
  engine::PlayerPrefs::SetInt("level", 7);
  engine::PlayerPrefs::SetString("name", "\xe5\xb0\x8f\xe6\x98\x8e");
  engine::PlayerPrefs::Save();
  // Opening another file in between drops the values held in memory, so the reads after the next
  // Open can only come from what Save wrote to disk.
  engine::PlayerPrefs::Open(dir / "other.json");
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("level"));
  engine::PlayerPrefs::Open(file);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("level"), 7);
  EXPECT_EQ(engine::PlayerPrefs::GetString("name"), "\xe5\xb0\x8f\xe6\x98\x8e");
  EXPECT_EQ(engine::PlayerPrefs::GetFloat("missing", 1.5f), 1.5f);

  testsupport::WriteFile(dir / "broken.json", "{not json");
  // The capture must exist before the broken file is opened, since the error is logged during
  // Open.
  testsupport::LogCapture capture;
  engine::PlayerPrefs::Open(dir / "broken.json");
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("level"));
  EXPECT_TRUE(capture.Contains(engine::LogType::Error, "broken.json"));
  engine::PlayerPrefs::Open({});
}

// The file is outside input: a number out of the asked type's range, or a
// value of another type, reads as the fallback.
TEST(Preferences, ValuesOutOfRangeOrOfAnotherTypeReadAsTheFallback) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "prefs.json", R"({"huge": 1e300, "big": 3000000000, "low": -2147483648,
      "half": 2.75, "text": "7", "list": [1], "nothing": null, "negative": -1e39})");
  engine::PlayerPrefs::Open(dir / "prefs.json");
  // One stored value is read as all three types. 3000000000 is above the int maximum of 2147483647
  // but fits a float, 2.75 loses its fraction as an int, and -1e39 is beyond even the float range.
  // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit an
  // int.
  struct Case {
    const char* key;
    int asInt;
    float asFloat;
    const char* asString;
  };
  const Case cases[] = {
      {"huge", -5, -5.0f, "fallback"},  {"big", -5, 3e9f, "fallback"},   {"low", -2147483647 - 1, -2147483648.0f, "fallback"},
      {"half", 2, 2.75f, "fallback"},   {"text", -5, -5.0f, "7"},        {"list", -5, -5.0f, "fallback"},
      {"nothing", -5, -5.0f, "fallback"}, {"negative", -5, -5.0f, "fallback"},
  };
  for (const Case& c : cases) {
    // No stored value equals -5 or "fallback", so reading one of them proves that the fallback was
    // used.
    EXPECT_EQ(engine::PlayerPrefs::GetInt(c.key, -5), c.asInt) << c.key;
    EXPECT_EQ(engine::PlayerPrefs::GetFloat(c.key, -5.0f), c.asFloat) << c.key;
    EXPECT_EQ(engine::PlayerPrefs::GetString(c.key, "fallback"), c.asString) << c.key;
  }
  engine::PlayerPrefs::Open({});
}

}  // namespace
