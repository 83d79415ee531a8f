#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScriptedInput.h"
#include "engine/ui/WidgetTypes.h"
#include "lua/LuaTestHost.h"
#include "ui/UIComponentTypes.h"

namespace uitest {

// The client's Lua runtime with a 1280 x 720 root canvas, panels built from
// scene templates under it, and scripted input played frame by frame.
class PanelScene {
 public:
  PanelScene() {
    engine::Screen::SetResolution(1280, 720);
    engine::ui::RegisterWidgetTypes();
    qz::RegisterUIComponentTypes();
    engine::ui::EventSystem::ResetInput();
    canvas_ = engine::GameObject::Create("Canvas", nullptr, true);
    canvas_->AddComponent<engine::ui::Canvas>();
  }
  ~PanelScene() { engine::ui::EventSystem::ResetInput(); }

  luatest::LuaTestHost& host() { return host_; }
  void Lua(const std::string& code) { host_.Run(code); }
  std::string Eval(const std::string& code) { return host_.Eval(code); }

  // Instantiates an object template under the canvas.
  engine::GameObject* Build(const std::string& objectTemplate) {
    return engine::SceneManager::Instantiate(nlohmann::json::parse(objectTemplate), canvas_->transform()).get();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) host_.loop().Step();
  }
  // Plays input lines whose frames count from now, then one more frame.
  void Play(const std::string& lines) {
    auto events = engine::ui::ScriptedInput::Parse(lines);
    int base = engine::Time::frameCount();
    int last = base;
    for (auto& event : events) {
      event.frame += base;
      last = std::max(last, event.frame);
    }
    engine::ui::ScriptedInput::Feed(events);
    while (engine::Time::frameCount() <= last) Step();
  }
  static std::string Pointer(const char* type, float x, float y, int frame) {
    return std::string("{\"frame\": ") + std::to_string(frame) + ", \"type\": \"" + type + "\", \"x\": " +
           std::to_string(x) + ", \"y\": " + std::to_string(y) + "}\n";
  }
  static std::string Tap(float x, float y, int frame = 1) {
    return Pointer("down", x, y, frame) + Pointer("up", x, y, frame + 1);
  }
  // A rectangle at (x, y) of size (w, h) from the bottom-left of its parent.
  static std::string Rect(float x, float y, float w, float h) {
    return "{\"anchorMin\": [0, 0], \"anchorMax\": [0, 0], \"pivot\": [0, 0], \"anchoredPosition\": [" +
           std::to_string(x) + ", " + std::to_string(y) + "], \"sizeDelta\": [" + std::to_string(w) + ", " +
           std::to_string(h) + "]}";
  }

 private:
  luatest::LuaTestHost host_;
  std::shared_ptr<engine::GameObject> canvas_;
};

}  // namespace uitest
