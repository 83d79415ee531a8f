/*
 * Registers the factory that adds a UIEventDrag to an object built from a scene template, with an
 * empty sound path and no scaling as defaults.
 */
#include "ui/UIEventDrag.h"

#include "engine/GameObject.h"
#include "engine/SceneManager.h"

namespace qz {

void UIEventDrag::RegisterComponentType() {
  engine::ComponentRegistry::Register("UIEventDrag", [](engine::GameObject& object, const nlohmann::json& properties) {
    auto* event = object.AddComponent<UIEventDrag>();
    event->clickAudioPath = properties.value("clickAudioPath", std::string());
    event->clickScale = properties.value("clickScale", false);
  });
}

}  // namespace qz
