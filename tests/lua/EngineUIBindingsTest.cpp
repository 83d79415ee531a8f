/*
 * Runs short Lua scripts against the UI classes exposed under Engine: a script adds a component,
 * sets members or attaches a listener, and returns what it reads back. The cases form a table of
 * script and expected text, and one loop sends them all to the same LuaTestHost, either as an
 * error check or as a value comparison. A script joins several results into one string, so a
 * single comparison covers them.
 */
#include <gtest/gtest.h>

#include <string>

#include "lua/LuaTestHost.h"

namespace {

struct Case {
  const char* name;
  const char* code;
  const char* expected;  // "error: ..." for a failure containing the words
};

// What scripts do with the UI layer: add and get components of its classes,
// read and write their members, hand them Lua listeners.
TEST(EngineUIBindingsTest, ScriptsUseTheUiClassesUnderEngine) {
  // Shared by all the cases, so whatever a script leaves behind is still there for the next. The
  // scripts keep their variables local for that reason.
  luatest::LuaTestHost host;
  // Several results show a setter adjusting its input. The slider rounds 3.6 to 4, and 4 / 10 held
  // as a float prints as 0.40000000596046. The input field drops the letter from "12a345" before
  // the limit of 3 applies, giving 123, and its listener sees that final text. An alpha of 2 is
  // held to 1. Dropdown values count from 0, so 1 is the second option.
  const Case cases[] = {
      {"add and get a text", "local g = Engine.GameObject('L') local t = g:AddComponent(Engine.UI.Text)\n"
                             "t.text = '你好' t.fontSize = 30\n"
                             "return g:GetComponent(Engine.UI.Text).text .. t.fontSize",
       "你好30"},
      {"by full name", "local g = Engine.GameObject('N') g:AddComponent('Engine.UI.Image')\n"
                       "return tostring(g:GetComponent('Engine.UI.Image') ~= nil) .. tostring(g:GetComponent(Engine.UI.Text))",
       "truenil"},
      {"a graphic of any kind", "local g = Engine.GameObject('G') g:AddComponent(Engine.UI.RawImage)\n"
                                "local graphic = g:GetComponent(Engine.UI.Graphic) graphic.raycastTarget = false\n"
                                "return tostring(g:GetComponent(Engine.UI.RawImage).raycastTarget)",
       "false"},
      {"enumerations", "local t = Engine.GameObject('E'):AddComponent(Engine.UI.Text)\n"
                       "t.alignment = Engine.TextAnchor.MiddleCenter t.fontStyle = Engine.FontStyle.Bold\n"
                       "return tostring(t.alignment == Engine.TextAnchor.MiddleCenter and t.fontStyle == Engine.FontStyle.Bold)",
       "true"},
      {"button listener", "local b = Engine.GameObject('B'):AddComponent(Engine.UI.Button) local n = 0\n"
                          "b:AddClickListener(function() n = n + 1 end) b:Press() b:Press() return n",
       "2"},
      {"slider", "local s = Engine.GameObject('S'):AddComponent(Engine.UI.Slider) local seen\n"
                 "s.maxValue = 10 s.wholeNumbers = true s:AddValueChangedListener(function(v) seen = v end)\n"
                 "s.value = 3.6 return seen .. '/' .. s.normalizedValue",
       "4/0.40000000596046"},
      {"toggle in a group", "local root = Engine.GameObject('Tabs') local group = root:AddComponent(Engine.UI.ToggleGroup)\n"
                            "local a = Engine.GameObject('A'):AddComponent(Engine.UI.Toggle)\n"
                            "local b = Engine.GameObject('B'):AddComponent(Engine.UI.Toggle)\n"
                            "a.group = group b.group = group a.isOn = true b.isOn = true\n"
                            "return tostring(a.isOn) .. tostring(b.isOn) .. tostring(group:AnyTogglesOn())",
       "falsetruetrue"},
      {"input field", "local f = Engine.GameObject('F'):AddComponent(Engine.UI.InputField)\n"
                      "f.characterLimit = 3 f.contentType = Engine.UI.InputField.ContentType.IntegerNumber\n"
                      "local changed f:AddValueChangedListener(function(t) changed = t end) f.text = '12a345'\n"
                      "return f.text .. ':' .. changed",
       "123:123"},
      {"dropdown", "local d = Engine.GameObject('D'):AddComponent(Engine.UI.Dropdown)\n"
                   "d:AddOption('一') d:AddOption('二') d.value = 1 return d:GetOptionText(d.value) .. d.optionCount",
       "二2"},
      {"layout", "local g = Engine.GameObject('V') local v = g:AddComponent(Engine.UI.VerticalLayoutGroup)\n"
                 "v.spacing = 4 local e = g:AddComponent(Engine.UI.LayoutElement) e.preferredWidth = 12\n"
                 "return v.spacing .. ',' .. e.preferredWidth",
       "4,12"},
      {"canvas and group", "local g = Engine.GameObject('C') local c = g:AddComponent(Engine.Canvas) c.sortOrder = 7\n"
                           "local cg = g:AddComponent(Engine.CanvasGroup) cg.alpha = 2 return c.sortOrder .. ',' .. cg.alpha",
       "7,1"},
      {"not a component class", "return Engine.GameObject('X'):AddComponent(Engine.GameObject)",
       "error: no component class"},
  };
  for (const auto& c : cases) {
    std::string expected = c.expected;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (expected.rfind("error: ", 0) == 0) {
      // The words need only occur in the message. On a failure the script runs a second time to
      // print its error.
      EXPECT_NE(host.ErrorOf(c.code).find(expected.substr(7)), std::string::npos) << c.name << ": " << host.ErrorOf(c.code);
    } else {
      // An error in a script that should return a value is not caught here, so it ends the test
      // and the cases after it do not run.
      EXPECT_EQ(host.Eval(c.code), expected) << c.name;
    }
  }
}

}  // namespace
