/*
 * Drives a panel between its scene object and its Lua script. Registration fills the widget lists
 * from template paths; Initialize localises the labels, runs the script's own Initialize and
 * leaves the panel hidden; Open, Close and Hide then switch it. They share visible_, the wanted
 * state, which UpdateActivation copies to the object and reports to onVisible. FadeStep runs once
 * when a fade starts and again in each Update, advancing timers in which -1 means that no fade is
 * running.
 */
#include "ui/UIController.h"

#include <charconv>
#include <cstdint>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Sprite.h"
#include "engine/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "lua/LuaManager.h"
#include "textures/QZAtlasManager.h"
#include "ui/UIDropdown.h"
#include "ui/UILuaEvent.h"
#include "ui/UISlider.h"

namespace qz {
namespace {

// Every component of type T in the hierarchy below object, inactive ones too.
template <class T>
void CollectBelow(const engine::GameObject& object, std::vector<T*>& found) {
  // The object's own components come first, then those of its children, depth first in child
  // order.
  for (T* component : object.GetComponents<T>()) found.push_back(component);
  for (const auto& child : object.transform()->children()) CollectBelow(*child, found);
}

template <class T>
std::vector<T*> AllBelow(const engine::GameObject& object) {
  std::vector<T*> found;
  CollectBelow(object, found);
  return found;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Calls function with the values; the results are left to the caller.
std::vector<LuaValue> CallWithValues(const LuaFunctionRef& function, const std::vector<LuaValue>& values) {
  lua_State* L = function.state();
  int top = lua_gettop(L);
  function.Push(L);
  for (const LuaValue& value : values) value.Push(L);
  int count = function.Invoke(static_cast<int>(values.size()));
  std::vector<LuaValue> results;
  // Results lie above the height saved before the function was pushed: with top 3 and two results
  // they are slots 4 and 5. They are turned into LuaValues before lua_settop drops them.
  for (int i = 1; i <= count; ++i) results.push_back(LuaValue::FromStack(function.ref().life(), L, top + i));
  lua_settop(L, top);
  return results;
}

// Only a first result that is the boolean false vetoes. No results, or a first value that is not a
// boolean, lets the change go on, because an empty optional never equals false.
bool IsVeto(const std::vector<LuaValue>& results) {
  return !results.empty() && results.front().boolean() == std::optional<bool>(false);
}

}  // namespace

LuaManager* UIController::luaManager() const { return GetManager<LuaManager>("LuaManager"); }

engine::ui::Canvas* UIController::canvas() {
  // The weak pointer can still lock after the canvas was destroyed, as long as something else owns
  // it, hence the second test.
  if (auto cached = canvas_.lock(); cached && !cached->destroyed()) return cached.get();
  engine::GameObject* object = gameObject();
  engine::ui::Canvas* found = object ? object->GetComponent<engine::ui::Canvas>() : nullptr;
  // The aliasing constructor shares ownership with the component's own control block while
  // pointing at the Canvas, so the cached weak pointer expires together with the component.
  canvas_ = found ? std::shared_ptr<engine::ui::Canvas>(found->weak_from_this().lock(), found)
                  : std::weak_ptr<engine::ui::Canvas>();
  return found;
}

void UIController::SelectToggle(std::string_view name) {
  for (engine::ui::Toggle* toggle : toggles.Live()) {
    engine::GameObject* object = toggle->gameObject();
    if (object == nullptr || object->name() != name) continue;
    engine::ui::ToggleGroup* group = toggle->group();
    // A toggle without a group is passed over and not selected. The loop goes on after a match, so
    // duplicates of the name are handled too.
    if (group == nullptr) continue;
    group->SetAllTogglesOff();
    toggle->Select();
  }
}

std::string UIController::ReplaceTokens(const std::string& text) {
  std::string result;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i + 1;
    if (text[i] == '@')
      while (end < text.size() && IsDigit(text[end])) ++end;
    // A token needs at least one digit and a closing '@': in "@12@" end stops at 3, on the second
    // '@'. Otherwise one character is copied and the scan resumes right after it, so "@@7@" keeps
    // its first '@' and still finds the token "@7@".
    if (text[i] != '@' || end == i + 1 || end >= text.size() || text[end] != '@') {
      result += text[i++];
      continue;
    }
    std::uint32_t id = 0;
    auto [stop, error] = std::from_chars(text.data() + i + 1, text.data() + end, id);
    // A number too large for 32 bits, such as 4294967296, fails here and string.Get is not called.
    // The token then vanishes from the text, as it does when the lookup yields no string.
    if (error == std::errc() && stop == text.data() + end) {
      LuaManager* manager = luaManager();
      // An error raised by string.Get ends the replacement (and Initialize).
      auto found = manager ? manager->CallFunction("string.Get", id) : std::nullopt;
      if (found && !found->empty())
        if (auto localised = found->front().string()) result += *localised;
    }
    // The closing '@' is used up and cannot open another token: "@5@6@" replaces "@5@" and keeps
    // "6@".
    i = end + 1;
  }
  return result;
}

void UIController::Initialize(const std::string&) {
  engine::GameObject* panel = gameObject();
  for (engine::ui::Text* label : AllBelow<engine::ui::Text>(*panel)) {
    std::string replaced = ReplaceTokens(label->text());
    if (replaced != label->text()) label->set_text(std::move(replaced));
  }
  if (LuaManager* manager = luaManager()) {
    // A failing script is logged and the panel still gets hidden below.
    try {
      manager->CallFunction(panel->name() + ".Initialize", panel);
    } catch (const std::exception& failure) {
      engine::Debug::LogError("UIController " + panel->name() + ": " + panel->name() + ".Initialize failed: " +
                              failure.what());
    }
  }
  // If the script's Initialize has set onVisible by now, UpdateActivation calls it with false.
  visible_ = false;
  UpdateActivation();
}

void UIController::SetFadeIn(float duration, LuaFunctionRef function) {
  fadeInDuration = duration;
  fadeInFunction = std::move(function);
}

void UIController::SetFadeOut(float duration, LuaFunctionRef function) {
  fadeOutDuration = duration;
  fadeOutFunction = std::move(function);
}

// The object is switched before onVisible runs, so the callback sees the new state. The call is
// direct: a Lua error reaches the caller, unlike those that pass through CallProtected.
void UIController::UpdateActivation() {
  if (engine::GameObject* object = gameObject()) object->SetActive(visible_);
  if (onVisible) onVisible.Call(visible_);
}

// Nothing means the call failed, an empty vector that it returned no values. Open and Close treat
// neither as a veto, so a broken callback cannot block a panel.
std::optional<std::vector<LuaValue>> UIController::CallProtected(const char* what, const LuaFunctionRef& function,
                                                                 const std::vector<LuaValue>& values) {
  try {
    return CallWithValues(function, values);
  } catch (const std::exception& failure) {
    engine::GameObject* object = gameObject();
    engine::Debug::LogError("UIController " + (object ? object->name() : std::string("?")) + ": " + what +
                            " failed: " + failure.what());
    return std::nullopt;
  }
}

bool UIController::Open(const std::vector<LuaValue>& values) {
  if (!engine::Object::IsAlive(gameObject()) || visible_) return true;
  // Set before onOpen runs, so an Open called from inside the callback returns at once; a veto
  // sets it back.
  visible_ = true;
  if (onOpen) {
    auto results = CallProtected("onOpen", onOpen, values);
    if (results && IsVeto(*results)) {
      visible_ = false;
      return false;
    }
  }
  UpdateActivation();
  if (fadeInDuration > 0 && fadeInFunction) {
    // Only one fade runs at a time: starting this one cancels a fade-out in progress. The first
    // step is taken at once instead of waiting for Update.
    fadeOutTime = -1;
    fadeInTime = 0;
    FadeStep(static_cast<float>(engine::Time::deltaTime()));
  }
  return true;
}

void UIController::Close(const std::vector<LuaValue>& values) {
  if (!engine::Object::IsAlive(gameObject()) || !visible_) return;
  visible_ = false;
  if (onClose) {
    auto results = CallProtected("onClose", onClose, values);
    if (results && IsVeto(*results)) {
      visible_ = true;
      return;
    }
  }
  // With a fade-out the object stays active so that the fade can be seen, and FadeStep deactivates
  // it at the end. Without one it is deactivated here.
  if (fadeOutDuration > 0 && fadeOutFunction) {
    fadeInTime = -1;
    fadeOutTime = 0;
    FadeStep(static_cast<float>(engine::Time::deltaTime()));
  } else {
    UpdateActivation();
  }
}

void UIController::Hide(bool value) {
  visible_ = !value;
  // The callback gets the new visibility, not the argument: Hide(true) passes false. Its result is
  // ignored, so hiding cannot be vetoed, and no fade is started.
  if (onHide) onHide.Call(visible_);
  UpdateActivation();
}

void UIController::FadeStep(float deltaTime) {
  if (fadeInTime >= 0 && fadeInDuration > 0 && fadeInFunction) {
    float progress = 1;
    // With a duration of 0.5 and steps of 0.2 the callback gets 0.4, 0.8 and a capped 1. The next
    // step finds the time past the duration, stops the timer and passes 1 once more.
    if (fadeInTime < fadeInDuration) {
      fadeInTime += deltaTime;
      progress = std::min(fadeInTime / fadeInDuration, 1.0f);
    } else {
      fadeInTime = -1;
    }
    CallProtected("fadeInFunction", fadeInFunction, {LuaValue(static_cast<double>(progress))});
  }
  if (fadeOutTime >= 0 && fadeOutDuration > 0 && fadeOutFunction) {
    float progress = 1;
    if (fadeOutTime < fadeOutDuration) {
      fadeOutTime += deltaTime;
      progress = std::min(fadeOutTime / fadeOutDuration, 1.0f);
    } else {
      // An error of onVisible is caught here so that the timer below is still reset; otherwise
      // this branch would run again on the next step.
      try {
        UpdateActivation();
      } catch (const std::exception& failure) {
        engine::Debug::LogError("UIController " + gameObject()->name() + ": onVisible failed: " + failure.what());
      }
      fadeOutTime = -1;
    }
    CallProtected("fadeOutFunction", fadeOutFunction, {LuaValue(static_cast<double>(progress))});
  }
}

void UIController::Update() { FadeStep(static_cast<float>(engine::Time::deltaTime())); }

void UIController::ChangeStyle(const std::string& atlasName) {
  for (engine::ui::Image* image : AllBelow<engine::ui::Image>(*gameObject())) {
    const auto& sprite = image->sprite();
    if (!sprite) continue;
    std::size_t underscore = sprite->name().find('_');
    if (underscore == std::string::npos) continue;
    // The cut is at the first underscore, which is kept: with atlas "red", "blue_icon_big" becomes
    // "red_icon_big". A sprite with no counterpart in the atlas stays as it is.
    if (auto replacement = QZAtlasManager::Get(atlasName, atlasName + sprite->name().substr(underscore)))
      image->set_sprite(std::move(replacement));
  }
}

void UIController::RebuilderRectTransfrom(engine::RectTransform* rect) {
  if (rect != nullptr) engine::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
}

}  // namespace qz

namespace qz {
namespace {

engine::GameObject& ReferencedObject(engine::GameObject& panel, const nlohmann::json& path, const char* list) {
  std::string where = "scene template: " + panel.name() + ".UIController." + list;
  if (!path.is_string()) throw std::runtime_error(where + " must be an array of paths, not " + path.dump());
  std::string text = path.get<std::string>();
  if (text == ".") return panel;
  engine::Transform* found = panel.transform()->Find(text);
  if (found == nullptr) throw std::runtime_error(where + " names '" + text + "', which is not below the panel");
  return *found->gameObject();
}

template <class T>
void FillList(WidgetList<T>& list, engine::GameObject& panel, const nlohmann::json& properties, const char* name) {
  // An absent list is allowed and stays empty, but a wrong type, an unknown path or a missing
  // widget throws and ends the loading of this component.
  if (!properties.contains(name)) return;
  const auto& paths = properties[name];
  if (!paths.is_array())
    throw std::runtime_error("scene template: " + panel.name() + ".UIController." + name + " must be an array of paths");
  for (const auto& path : paths) {
    engine::GameObject& object = ReferencedObject(panel, path, name);
    if constexpr (std::is_same_v<T, engine::GameObject>) {
      list.Add(&object);
    } else {
      T* widget = object.GetComponent<T>();
      if (widget == nullptr)
        throw std::runtime_error("scene template: " + panel.name() + ".UIController." + name + " names '" +
                                 object.name() + "', which has no such widget");
      list.Add(widget);
    }
  }
}

}  // namespace

void UIController::RegisterComponentType() {
  engine::ComponentRegistry::Register("UIController", [](engine::GameObject& panel, const nlohmann::json& p) {
    // Paths and widgets are looked up right here, so the panel's children and their components
    // must exist before this runs.
    auto* controller = panel.AddComponent<UIController>();
    controller->usePreviousStack = p.value("usePreviousStack", false);
    FillList(controller->gameObjects, panel, p, "gameObjects");
    FillList(controller->canvases, panel, p, "canvases");
    FillList(controller->images, panel, p, "images");
    FillList(controller->texts, panel, p, "texts");
    FillList(controller->rawImages, panel, p, "rawImages");
    FillList(controller->inputFields, panel, p, "inputFields");
    FillList(controller->dropdowns, panel, p, "dropdowns");
    FillList(controller->sliders, panel, p, "sliders");
    FillList(controller->scrollContents, panel, p, "scrollContents");
    FillList(controller->events, panel, p, "events");
    FillList(controller->toggles, panel, p, "toggles");
  });
}

}  // namespace qz
