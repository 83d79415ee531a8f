// What scripts see of the framework's game manager, as "ClientHost.GameManager".
// Scripts reach the one manager with
// GameObject.Find("GameManager"):GetComponent(ClientHost.GameManager); only the
// start-up command creates it, so AddComponent gives nil.
#include "boot/ClientBindings.h"
#include "boot/GameManager.h"
#include "engine/GameObject.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"

namespace qz {

void RegisterGameManagerBindings(BindingRegistry& registry) {
  registry.Class<GameManager, Manager>("ClientHost.GameManager")
      .Method("CheckExtractResource", &GameManager::CheckExtractResource)
      .Method("OnResourceInited", &GameManager::OnResourceInited);
  ComponentTypes::Add({"ClientHost.GameManager", [](engine::GameObject&) -> engine::Component* { return nullptr; },
                       [](engine::GameObject& o) -> engine::Component* { return o.GetComponent<GameManager>(); }});
}

}  // namespace qz
