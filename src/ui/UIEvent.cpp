/*
 * Registers the factory that adds a UIEvent to an object built from a scene template; a property
 * absent from the JSON leaves an empty sound path or no press scaling.
 */
#include "ui/UIEvent.h"

#include "engine/GameObject.h"
#include "engine/SceneManager.h"

namespace qz {

void UIEvent::RegisterComponentType() {
  engine::ComponentRegistry::Register("UIEvent", [](engine::GameObject& object, const nlohmann::json& properties) {
    auto* event = object.AddComponent<UIEvent>();
    event->clickAudioPath = properties.value("clickAudioPath", std::string());
    event->clickScale = properties.value("clickScale", false);
  });
}

}  // namespace qz
