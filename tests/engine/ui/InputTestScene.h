#pragma once

#include <string>

#include "engine/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScriptedInput.h"
#include "engine/ui/UITestScene.h"

namespace uitest {

// A UI scene driven by scripted input: each line's frame counts from the
// frame the script is played in (frame 1 is the next frame).
class InputTestScene : public UITestScene {
 protected:
  void SetUp() override {
    UITestScene::SetUp();
    engine::ui::EventSystem::ResetInput();
    engine::ui::CanvasUpdateRegistry::Install();
    loop_->Step();  // the first layout and mesh pass
  }
  void TearDown() override {
    engine::ui::EventSystem::ResetInput();
    UITestScene::TearDown();
  }
  // Plays the lines (with "F" frames relative to now) and steps until the
  // last one was delivered, plus extra frames.
  void Play(const std::string& lines, int extraFrames = 1) {
    auto events = engine::ui::ScriptedInput::Parse(lines);
    int base = engine::Time::frameCount();
    int last = base;
    for (auto& event : events) {
      event.frame += base;
      last = std::max(last, event.frame);
    }
    engine::ui::ScriptedInput::Feed(events);
    while (engine::Time::frameCount() < last + extraFrames) loop_->Step();
  }
  static std::string Tap(float x, float y, int frame = 1) {
    auto at = [&](const char* type, int f) {
      return std::string("{\"frame\": ") + std::to_string(f) + ", \"type\": \"" + type + "\", \"x\": " +
             std::to_string(x) + ", \"y\": " + std::to_string(y) + "}\n";
    };
    return at("down", frame) + at("up", frame + 1);
  }
  // A white image of this rectangle (a ray-cast target).
  engine::GameObject* Box(const std::string& name, float x, float y, float w, float h,
                          engine::GameObject* parent = nullptr) {
    auto* object = Add(name, x, y, w, h, parent);
    object->AddComponent<engine::ui::Image>();
    return object;
  }
};

}  // namespace uitest
