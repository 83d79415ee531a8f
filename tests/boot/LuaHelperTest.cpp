/*
 * Checks the helper functions that scripts reach as ClientHost.LuaHelper, partly by running Lua
 * source in a LuaTestHost and partly by calling qz::LuaHelper from C++. A table of snippets feeds
 * one parameterized test that compares each returned value as text, and the separate tests cover
 * script errors, notification ids, rectangle sizes, child searches, directory listings, callbacks,
 * input fields and tweens. Every test builds its own host before it touches anything else, and the
 * files it checks lie in that host's data folder. The list of notification ids is static and lives
 * outside the host, so the test that uses it empties it first.
 */
#include <gtest/gtest.h>

#include <string>

#include "boot/LuaHelper.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/InputField.h"
#include "lua/LuaTestHost.h"
#include "support/TestSupport.h"

namespace {

using luatest::LuaTestHost;

// The name is turned into the test's name, the code is a Lua chunk that must return its result,
// and the result is compared as text, so a returned nil is expected as "nil".
struct EvalCase {
  const char* name;
  const char* code;
  const char* expected;
};

// Int64 values travel as strings of 8 bytes because a double is exact only up to 2^53:
// 9007199254740993 is 2^53 + 1 and would lose its last digit as a Lua number. In the same way -1
// is eight bytes of 255 in two's complement. Ticks count 10,000,000 to the second, so 25000000
// gives 2.5, and colour byte 51 gives 51 / 255 = 0.20. Fields left out of a table get defaults:
// the colour without an alpha reads back 1, the scale without z reads back 0.
const EvalCase kEvalCases[] = {
    {"a define is an exact member", "return ClientHost.LuaHelper.CheckDefine('TW')", "true"},
    {"defines are case-sensitive", "return ClientHost.LuaHelper.CheckDefine('tw')", "false"},
    {"Debug is no define of this build", "return ClientHost.LuaHelper.CheckDefine('Debug')", "false"},
    {"version", "return ClientHost.LuaHelper.GetVersion()", "1.7_Release"},
    {"this build runs on Android", "return ClientHost.LuaHelper.IsAndroidPlatform", "true"},
    {"RGB24 texture format", "return ClientHost.LuaHelper.TextureFormat_RGB24", "3"},
    {"RGBA4444 texture format", "return ClientHost.LuaHelper.TextureFormat_RGBA4444", "13"},
    {"MD5 of nothing", "return ClientHost.LuaHelper.MD5('')", "D41D8CD98F00B204E9800998ECF8427E"},
    {"-1 is eight bytes of 255",
     "local b = ClientHost.LuaHelper.StringToInt64('-1') local n = 0 for i = 1, #b do if b:byte(i) == 255 then n = n + 1 end end return #b .. ':' .. n",
     "8:8"},
    {"64-bit round trip of the smallest number",
     "return ClientHost.LuaHelper.Int64ToString(ClientHost.LuaHelper.StringToInt64('-9223372036854775808'))",
     "-9223372036854775808"},
    {"64-bit round trip beyond Lua's exact numbers",
     "return ClientHost.LuaHelper.Int64ToString(ClientHost.LuaHelper.StringToInt64('9007199254740993'))",
     "9007199254740993"},
    {"decoded text loses its end blanks",
     "local e = ClientHost.LuaHelper.GetEncoding(65001) return '[' .. ClientHost.LuaHelper.BytesToString(e, '  hi there\\r\\n') .. ']'",
     "[hi there]"},
    {"Big5 round trip", "local e = ClientHost.LuaHelper.GetEncoding(950) return ClientHost.LuaHelper.BytesToString(e, ClientHost.LuaHelper.StringToBytes(e, '載入'))",
     "載入"},
    {"an unknown code page", "return ClientHost.LuaHelper.GetEncoding(12345)", "nil"},
    {"trim of ideographic spaces", "return '[' .. ClientHost.LuaHelper.StringTrim('\\227\\128\\128x\\227\\128\\128') .. ']'", "[x]"},
    {"ticks to seconds", "return ClientHost.LuaHelper.GetTotalSeconds(25000000)", "2.5"},
    {"a colour from four bytes",
     "local c = ClientHost.LuaHelper.GetColor(255, 0, 51, 255) return string.format('%.2f %.2f %.2f %.2f', c.r, c.g, c.b, c.a)",
     "1.00 0.00 0.20 1.00"},
    {"a graphic takes the colour",
     "local img = Engine.GameObject('img'):AddComponent('Engine.UI.Image') "
     "ClientHost.LuaHelper.SetColor(img, {r = 0.5, g = 0.25, b = 1}) local k = img.color return k.r .. ' ' .. k.g .. ' ' .. k.b .. ' ' .. k.a",
     "0.5 0.25 1 1"},
    {"a shadow takes it as its effect colour",
     "local go = Engine.GameObject('label') go:AddComponent('Engine.UI.Text') local s = go:AddComponent('Engine.UI.Shadow') "
     "ClientHost.LuaHelper.SetColor(s, {1, 0, 0, 1}) return s.effectColor.r",
     "1"},
    {"anything else is left alone", "ClientHost.LuaHelper.SetColor(Engine.GameObject('plain').transform, {1, 1, 1, 1}) return 'ok'", "ok"},
    {"vectors travel as tables, by name or position",
     "local t = Engine.GameObject('v').transform t.localPosition = {1, 2, 3} t.localScale = {x = 2, y = 2} "
     "return t.localPosition.z .. ' ' .. t.localScale.x .. ' ' .. t.localScale.z",
     "3 2 0"},
    {"the type of a registered class", "return ClientHost.LuaHelper.GetType('ClientHost.LuaHelper') == ClientHost.LuaHelper", "true"},
    {"the type of an enumeration", "return ClientHost.LuaHelper.GetType('TweenPack.ETweenAddKind').Join", "2"},
    {"no type for other names", "return tostring(ClientHost.LuaHelper.GetType('string')) .. tostring(ClientHost.LuaHelper.GetType('No.Such'))", "nilnil"},
    {"desktop dialogs answer nothing", "return '[' .. ClientHost.LuaHelper.SaveFilePanel('a', 'b', 'c', 'd') .. ']'", "[]"},
};

class LuaHelperEvalTest : public testing::TestWithParam<EvalCase> {};

// A fresh host for each row keeps globals and objects made by one snippet out of the next.
TEST_P(LuaHelperEvalTest, GivesTheExpectedValue) {
  LuaTestHost host;
  EXPECT_EQ(host.Eval(GetParam().code), GetParam().expected);
}

// GoogleTest accepts only letters, digits and underscores in these names and refuses duplicates,
// so two rows must not differ in punctuation alone. "64-bit round trip" becomes
// "64_bit_round_trip".
INSTANTIATE_TEST_SUITE_P(Cases, LuaHelperEvalTest, testing::ValuesIn(kEvalCases), [](const auto& info) {
  std::string name;
  // The cast matters because isalnum is undefined for negative values, which a plain char above
  // 127 can be.
  for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
});

TEST(LuaHelperTest, NumbersThatDoNotConvertFailInTheScript) {
  LuaTestHost host;
  // The message must name the field as well as the type, so that a script author can tell which
  // part of the table was wrong.
  EXPECT_NE(host.ErrorOf("Engine.GameObject('v').transform.localPosition = {x = 'a'}").find("Vector3.x: number expected"),
            std::string::npos);
  EXPECT_NE(host.ErrorOf("Engine.GameObject('v').transform.localPosition = 5").find("Vector3"), std::string::npos);
  EXPECT_NE(host.ErrorOf("ClientHost.LuaHelper.Int64ToString('short')").find("8 bytes"), std::string::npos);
  // Trailing characters make the whole text fail; it is not read as 12.
  EXPECT_NE(host.ErrorOf("ClientHost.LuaHelper.StringToInt64('12x')").find("12x"), std::string::npos);
  // Twenty nines exceed the largest signed 64-bit value, 9223372036854775807, so this must be an
  // error and not a wrapped or clamped number.
  EXPECT_NE(host.ErrorOf("ClientHost.LuaHelper.StringToInt64('99999999999999999999')").find("not a 64-bit"),
            std::string::npos);
}

TEST(LuaHelperTest, NotificationIdsAreSavedAndCancelledAtTheNextStart) {
  LuaTestHost host;
  // Ids left in the static list by an earlier test in the same process would be saved too and
  // break the exact match below.
  qz::LuaHelper::notificationIndex.clear();
  host.Run(
      "local H = ClientHost.LuaHelper H.InitNotification() "
      "H.AddNotifications(60, 'a', 'b', 'c') H.AddNotifications(3600, 'd', 'e', 'f') H.SaveNotifications('noti.json')");
  std::string saved = testsupport::ReadFile(host.data().path() / "noti.json");
  // The match covers the layout as well: ids counted from 1, one to a line, indented by two
  // spaces.
  EXPECT_NE(saved.find("[\n  1,\n  2\n]"), std::string::npos) << saved;
  // With the file gone, its absence after the second save proves that the save of an empty list
  // writes nothing.
  std::filesystem::remove(host.data().path() / "noti.json");
  // Plays the part of the list saved by a previous run, so the ids to cancel come from the file.
  testsupport::WriteFile(host.data().path() / "old.json", "[\n  1,\n  2\n]");
  host.Run("ClientHost.LuaHelper.ClearAllNotifications('old.json') ClientHost.LuaHelper.SaveNotifications('noti.json')");
  EXPECT_FALSE(std::filesystem::exists(host.data().path() / "noti.json")) << "the list is empty after clearing";
  std::string recorded = testsupport::ReadFile(host.data().path() / "notifications.jsonl");
  EXPECT_NE(recorded.find(R"({"op":"Cancel","args":[1])"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(R"({"op":"Cancel","args":[2])"), std::string::npos) << recorded;
  // Cancelling follows the order of the ids in the file.
  EXPECT_LT(recorded.find(R"("args":[1])"), recorded.find(R"("args":[2])"));
}

TEST(LuaHelperTest, RectangleSizeOfARotatedElementStaysPositive) {
  LuaTestHost host;
  auto canvas = engine::GameObject::Create("canvas", nullptr, true);
  auto element = engine::GameObject::Create("element", canvas->transform(), true);
  engine::RectTransform* rect = element->rectTransform();
  rect->set_sizeDelta({40, 20});
  // Half a turn puts the right edge left of the left edge, so a width taken as plain right minus
  // left would be -40 and the height -20. The sizes are compared with a tolerance because rotation
  // brings rounding.
  rect->set_localEulerAngles({0, 0, 180});
  auto [width, height] = qz::LuaHelper::GetRectTransformSize(*rect);
  EXPECT_NEAR(width, 40, 1e-3);
  EXPECT_NEAR(height, 20, 1e-3);
}

TEST(LuaHelperTest, ChildSearchesInDepthFirstOrder) {
  LuaTestHost host;
  // The tree is root with children x, b and x, and another x below b. Depth-first order visits the
  // one below b between its two namesakes; breadth-first order would put it last.
  auto root = engine::GameObject::Create("root");
  auto a = engine::GameObject::Create("x", root->transform());
  auto hidden = engine::GameObject::Create("b", root->transform());
  auto deep = engine::GameObject::Create("x", hidden->transform());
  auto last = engine::GameObject::Create("x", root->transform());
  // Only b is switched off, yet the x below it must be skipped too when inactive objects are left
  // out, since the search does not enter b.
  hidden->SetActive(false);
  EXPECT_EQ(qz::LuaHelper::FindChildsRecursively(*root->transform(), "x", false),
            (std::vector<engine::Transform*>{a->transform(), last->transform()}));
  EXPECT_EQ(qz::LuaHelper::FindChildsRecursively(*root->transform(), "x", true),
            (std::vector<engine::Transform*>{a->transform(), deep->transform(), last->transform()}));
  EXPECT_EQ(qz::LuaHelper::FindChildRecursively(*root->transform(), "nothing", true), nullptr);
  qz::LuaHelper::SetChildsActive(*root, false);
  // This reads the grandchild's own flag, so switching off just the direct children of root would
  // not pass.
  EXPECT_FALSE(deep->activeSelf());
}

TEST(LuaHelperTest, DirectoryListingsStayInTheDataFolder) {
  LuaTestHost host;
  testsupport::WriteFile(host.data().path() / "Jma/JMA_00001.jmxa", "x");
  testsupport::WriteFile(host.data().path() / "Jma/readme.txt", "x");
  // The pattern must leave out readme.txt, hence the single result. Only the end of the path is
  // compared, because its start depends on the host's temporary folder.
  auto files = qz::LuaHelper::GetDirectoryFiles("Jma", "*.jmxa");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].ends_with("Jma/JMA_00001.jmxa"));
  EXPECT_NE(host.ErrorOf("ClientHost.LuaHelper.GetDirectoryFiles('/etc', '*')").find("outside"), std::string::npos);
  // Climbing out with a relative path has to fail as an absolute path does; here any error text
  // will do.
  EXPECT_NE(host.ErrorOf("ClientHost.LuaHelper.GetDirectoryFiles('../..', '*')"), "");
}

TEST(LuaHelperTest, CallbackHelpersCallTheFunctionAndLog) {
  LuaTestHost host;
  testsupport::LogCapture log;
  // The function gets the text cut to the length passed, 3 characters, while the log line reports
  // the full length of 6.
  EXPECT_EQ(host.Eval("local got ClientHost.LuaHelper.OnCallLuaFunc('abcdef', 3, function(s) got = s end) return got"),
            "abc");
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "OnCallLuaFunc length:>>6"));
  EXPECT_EQ(host.Eval("local got ClientHost.LuaHelper.OnJsonCallFunc('載入', function(s) got = s end) return got"), "載入");
  // The logged length counts characters, not bytes: the two characters take six bytes in UTF-8.
  // The text is matched letter for letter, spelling included.
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "OnJsonCallback data:>>載入 lenght:>>2"));
}

TEST(LuaHelperTest, InputFieldValueChangesReachTheScript) {
  LuaTestHost host;
  auto object = engine::GameObject::Create("field", nullptr, true);
  auto* field = object->AddComponent<engine::ui::InputField>();
  // Puts the C++ object on the Lua stack; lua_setglobal then pops it, which leaves the stack
  // balanced and gives the script a global to use.
  qz::PushValue(host.state().registry(), host.state().L(), field);
  lua_setglobal(host.state().L(), "field");
  // The table is global because a later chunk reads it, and a local would end with this one.
  host.Run("seen = {} ClientHost.LuaHelper.AddInputFieldValueChangeEvent(field, function(t) seen[#seen + 1] = t end)");
  field->set_text("abc");
  EXPECT_EQ(host.Eval("return seen[#seen]"), "abc");
}

TEST(LuaHelperTest, TweenShortcutsMoveOverTime) {
  LuaTestHost host;
  auto object = engine::GameObject::Create("mover");
  qz::LuaHelper::DoTweenLocalMove(*object->transform(), 3, 0, 0, 0.5f);
  // Twenty steps must cover the half second of the tween. The exact comparison after them demands
  // that it lands on its target, not merely close to it.
  for (int i = 0; i < 20; ++i) host.loop().Step();
  EXPECT_EQ(object->transform()->localPosition().x, 3.0f);
}

}  // namespace
