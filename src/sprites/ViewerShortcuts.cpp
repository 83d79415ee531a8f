/*
 * Shows the state of the character viewer on the same object and turns window keys into actions on
 * that viewer's own controls. Update rewrites the label from InfoText, while OnKey works through
 * the viewer's dropdown and button rather than on the character directly. The viewer is looked up
 * again on each call, so no pointer to it is kept. Label, dropdown and button are reached through
 * Alive, and a missing one is passed over.
 */
#include "sprites/ViewerShortcuts.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "sprites/Jmp.h"
#include "sprites/PlayerViewer.h"

namespace qz {

namespace {

// The raw pointer outlasts the lock taken here, so callers use it at once and do not store it.
template <class T>
T* Alive(const std::weak_ptr<T>& reference) {
  auto object = reference.lock();
  return engine::Object::IsAlive(object.get()) ? object.get() : nullptr;
}

bool EditingText() {
  engine::GameObject* selected = engine::ui::EventSystem::currentSelectedGameObject();
  if (!engine::Object::IsAlive(selected)) return false;
  auto* field = selected->GetComponent<engine::ui::InputField>();
  return field != nullptr && field->isFocused();
}

}  // namespace

void ViewerShortcuts::RegisterComponentType() {
  engine::ComponentRegistry::Register("ViewerShortcuts", [](engine::GameObject& object, const nlohmann::json& properties) {
    auto* shortcuts = object.AddComponent<ViewerShortcuts>();
    // A template without the key is accepted and leaves the label unset, which Update skips; a key
    // that leads to no Text throws.
    const auto path = properties.find("text_Info");
    if (path == properties.end()) return;
    engine::Transform* found = path->is_string() ? object.transform()->Find(path->get<std::string>()) : nullptr;
    auto* label = found ? found->gameObject()->GetComponent<engine::ui::Text>() : nullptr;
    if (label == nullptr)
      throw std::runtime_error("scene template: " + object.name() + ".ViewerShortcuts.text_Info must be the path of a Text");
    shortcuts->text_Info = std::static_pointer_cast<engine::ui::Text>(found->gameObject()->SharedComponent(label));
  });
}

PlayerViewer* ViewerShortcuts::viewer() const {
  engine::GameObject* object = gameObject();
  return object ? object->GetComponent<PlayerViewer>() : nullptr;
}

void ViewerShortcuts::Update() {
  if (auto* label = Alive(text_Info)) label->set_text(InfoText());
}

std::string ViewerShortcuts::InfoText() const {
  PlayerViewer* shown = viewer();
  if (shown == nullptr) return {};
  const RoleController& role = shown->role();
  if (!role.jmp()) return "沒有角色";
  // The frame drawn last: the one before the next, the last one after a wrap.
  const int count = role.jmp()->GetAnimationFrameCount(role.animationId());
  const int next = role.animationFrame();
  // With 8 frames, next 3 gives 2, next 0 gives 7, and next 12 is cut to 8 and gives 7; with no
  // frames the outer max turns -1 into 0.
  const int drawn = std::max(0, next > 0 ? std::min(next, count) - 1 : count - 1);
  return "動畫 " + std::to_string(role.animationId()) + "  幀 " + std::to_string(drawn) + "/" + std::to_string(count);
}

bool ViewerShortcuts::OnKey(const std::string& key) {
  PlayerViewer* shown = viewer();
  if (shown == nullptr || EditingText()) return false;
  if (key == "left") {
    Turn(+1);  // directions count counter-clockwise from up
  } else if (key == "right") {
    Turn(-1);
  } else if (key == "space") {
    if (auto* hello = Alive(shown->button_Hello)) hello->Press();
  } else if (key == "s") {
    if (screenshot) screenshot();
  } else {
    return false;
  }
  // A known key counts as used even when its button, dropdown or screenshot hook is missing.
  return true;
}

void ViewerShortcuts::Turn(int step) const {
  PlayerViewer* shown = viewer();
  auto* direction = shown ? Alive(shown->dropdown_Direction) : nullptr;
  if (direction == nullptr || direction->options.empty()) return;
  const int count = static_cast<int>(direction->options.size());
  // Adding count before the second remainder keeps the value in range: with 8 options, 0 - 1 gives
  // -1, then 7.
  direction->set_value(((direction->value() + step) % count + count) % count);
}

}  // namespace qz
