/*
 * Passes the engine slider's value changes on to Lua: Start hooks one engine listener, and that
 * calls the stored functions in the order they were added.
 */
#include "ui/UISlider.h"

#include <algorithm>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/WidgetTypes.h"

namespace qz {

void UISlider::AddListener(LuaFunctionRef function) {
  if (std::find(listeners_.begin(), listeners_.end(), function) == listeners_.end())
    listeners_.push_back(std::move(function));
}

void UISlider::Start() {
  AddValueChangedListener([this](float) { NotifyListeners(); });
}

void UISlider::NotifyListeners() {
  // Works on a copy because a listener may call AddListener, which can reallocate listeners_; a
  // function added that way waits for the next notification.
  auto listeners = listeners_;
  try {
    for (const auto& listener : listeners) listener.Call(this);
  } catch (const std::exception& failure) {
    // A failing listener ends this notification.
    engine::Debug::LogError("UISlider " + gameObject()->name() + ": listener failed: " + failure.what());
  }
}

void UISlider::RegisterComponentType() {
  engine::ComponentRegistry::Register("UISlider", [](engine::GameObject& object, const nlohmann::json& properties) {
    engine::ui::ApplySliderTemplate(*object.AddComponent<UISlider>(), object, properties);
  });
}

}  // namespace qz
