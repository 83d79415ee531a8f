#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "resources/AssetRequestInfo.h"

namespace engine {
class GameObject;
class Material;
class Object;
class Transform;
}  // namespace engine

namespace qz {

// Particle effects by numeric id: a registry that loads the effect templates
// ("Particle_" and the id in five digits) through the resource manager,
// caches them for the whole run, spawns and stops them; and the component on
// every spawned effect through which the registry finds and cleans it up.
class QZParticleManager : public engine::Behaviour {
 public:
  using LoadCallback = std::function<void(const std::string& assetName, std::shared_ptr<engine::Object> asset)>;
  // How templates are fetched: the resource manager's queued load.
  using Loader = std::function<void(const std::string& assetName, QZResourceLoadCallback callback)>;

  std::uint16_t particleId = 0;

  static inline bool enableParticle = true;

  static std::string AssetName(std::uint16_t id);
  static void SwitchParticle(bool enable);
  static void Load(std::uint16_t id, LoadCallback callback);
  static void PreLoad(std::uint16_t id);
  static void Play(std::uint16_t id, engine::Transform* parent) { Play(id, false, parent, {}, {}, 0, {}); }
  static void Play(std::uint16_t id, engine::Transform* parent, engine::Vector3 position) {
    Play(id, false, parent, position, {}, 0, {});
  }
  static void PlayLoop(std::uint16_t id, engine::Transform* parent) { Play(id, true, parent, {}, {}, 0, {}); }
  // rotation: local Euler angles; layer and path have no effect.
  static void Play(std::uint16_t id, bool loop, engine::Transform* parent, engine::Vector3 position,
                   engine::Vector3 rotation, int layer, const std::vector<engine::Vector3>& path);
  static void Stop();
  static void Stop(std::uint16_t id);
  static void Stop(std::uint16_t id, engine::Transform* parent);
  // The default parent of spawned effects, created on first use.
  static engine::GameObject* particleRoot();
  // Live effects of an id.
  static std::vector<QZParticleManager*> LiveEffects(std::uint16_t id);
  static bool IsCached(std::uint16_t id);
  // Replaces how templates are fetched (nullptr: the resource manager); forgets the cache.
  static void SetLoader(Loader loader);

  void Update() override;
  void OnDestroy() override;

 private:
  static void Spawn(std::uint16_t id, const std::shared_ptr<engine::Object>& asset, bool loop, engine::Transform* parent,
                    engine::Vector3 position, engine::Vector3 rotation);
  static void Fetch(std::uint16_t id, std::function<void(std::shared_ptr<engine::Object>)> done);
  static void Remember(std::uint16_t id, const std::shared_ptr<engine::Object>& asset);
  void CleanMaterials();

  double destroyAt_ = -1;
  std::vector<std::weak_ptr<engine::Material>> instanceMaterials_;
};

}  // namespace qz
