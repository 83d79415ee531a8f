// What scripts see of the particle effects registry.
#include <vector>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "lua/binding/Binding.h"
#include "ui/QZParticleManager.h"

namespace qz {

// Overloaded names such as Play and Stop pass several lambdas to one Method call. Each lambda
// fixes its parameter list, so the C++ overload is chosen here at compile time and scripts tell
// the forms apart by their arguments: Stop takes nothing, an id, or an id and a parent.
void RegisterQZParticleManagerBindings(BindingRegistry& registry) {
  registry.Class<QZParticleManager, engine::Behaviour>("QZParticleManager")
      .Method("SwitchParticle", [](bool enable) { QZParticleManager::SwitchParticle(enable); })
      .Method("Load",
              [](std::uint16_t id, LuaFunctionRef callback) {
                // The callback is captured by value because the load may finish after this call
                // has returned, when a captured reference would dangle.
                QZParticleManager::Load(id, [callback](const std::string& name, std::shared_ptr<engine::Object> asset) {
                  // An empty callback is skipped, so the load still goes ahead without one.
                  if (callback) callback.Call(name, asset);
                });
              })
      .Method("PreLoad", [](std::uint16_t id) { QZParticleManager::PreLoad(id); })
      .Method("Play", [](std::uint16_t id, engine::Transform* parent) { QZParticleManager::Play(id, parent); },
              [](std::uint16_t id, engine::Transform* parent, engine::Vector3 position) {
                QZParticleManager::Play(id, parent, position);
              },
              [](std::uint16_t id, bool loop, engine::Transform* parent, engine::Vector3 position,
                 engine::Vector3 rotation, int layer, std::vector<engine::Vector3> path) {
                // The path vector belongs to this lambda and lives until Play returns.
                QZParticleManager::Play(id, loop, parent, position, rotation, layer, path);
              })
      .Method("PlayLoop", [](std::uint16_t id, engine::Transform* parent) { QZParticleManager::PlayLoop(id, parent); })
      .Method("Stop", [] { QZParticleManager::Stop(); }, [](std::uint16_t id) { QZParticleManager::Stop(id); },
              [](std::uint16_t id, engine::Transform* parent) { QZParticleManager::Stop(id, parent); })
      .Field("particleId", &QZParticleManager::particleId, Access::ReadWrite)
      .StaticProperty("particleRoot", [] { return QZParticleManager::particleRoot(); });
}

}  // namespace qz
