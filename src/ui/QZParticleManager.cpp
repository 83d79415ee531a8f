/*
 * Loads particle templates by id, spawns effects from them and tracks the live ones. The static
 * methods share one registry holding the template cache, the live lists, the fallback root and the
 * loader. Play spawns at once from a cached template or after a fetch; Spawn puts an instance of
 * this component on each effect, which times its end, destroys its instance materials and removes
 * itself from the live list. Stop ends effects early.
 */
#include "ui/QZParticleManager.h"

#include <algorithm>
#include <cstdio>

#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/Prefab.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/ui/Graphic.h"
#include "resources/QZResourceManager.h"

namespace qz {
namespace {

using engine::GameObject;

struct Registry {
  // A null template is an asset the loader reported missing.
  std::map<std::uint16_t, std::shared_ptr<engine::Object>> particleCache;
  // Held weakly: the table finds live effects but does not keep them alive, so readers must expect
  // expired entries.
  std::map<std::uint16_t, std::vector<std::weak_ptr<engine::Component>>> particleTable;
  std::weak_ptr<GameObject> m_ParticleRoot;
  QZParticleManager::Loader loader;
};

// A function-local static, so the registry is built on first use and shared by all static methods
// and effect components.
Registry& State() {
  static Registry registry;
  return registry;
}

void FetchWithResourceManager(const std::string& name, QZResourceLoadCallback callback) {
  QZResourceManager::Load(name, "", std::move(callback));
}

template <class Visit>
void ForEachInHierarchy(GameObject& object, const Visit& visit) {
  visit(object);
  for (const auto& child : object.transform()->children())
    if (!child->destroyed()) ForEachInHierarchy(*child, visit);
}

bool IsInstanceMaterial(const std::shared_ptr<engine::Material>& material) {
  // The name marks a material as the effect's own copy. Others may be shared with other graphics
  // and must not be destroyed with the effect.
  return material && material->name().find("(Instance)") != std::string::npos;
}

// The longest start delay plus duration over the systems of an effect.
double LifeOf(GameObject& effect) {
  // A system with a start delay of 0.5 to 1 and a duration of 2 counts as 3, since the later start
  // is assumed.
  double longest = 0;
  ForEachInHierarchy(effect, [&](GameObject& object) {
    for (auto* system : object.GetComponents<engine::ParticleSystem>())
      longest = std::max(longest, static_cast<double>(std::max(system->startDelay.min, system->startDelay.max)) +
                                      static_cast<double>(system->duration));
  });
  return longest;
}

}  // namespace

std::string QZParticleManager::AssetName(std::uint16_t id) {
  // Five digits cover the largest 16-bit id, 65535, and fit the buffer with the terminator; id 42
  // gives "Particle_00042".
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(id));
  return std::string("Particle_") + digits;
}

void QZParticleManager::SetLoader(Loader loader) {
  State().loader = std::move(loader);
  // Cached templates came from the previous loader, so they are dropped with it.
  State().particleCache.clear();
}

bool QZParticleManager::IsCached(std::uint16_t id) { return State().particleCache.contains(id); }

void QZParticleManager::Remember(std::uint16_t id, const std::shared_ptr<engine::Object>& asset) {
  // try_emplace keeps the first answer for an id, so when two fetches overlap the later one
  // changes nothing.
  State().particleCache.try_emplace(id, asset);
}

void QZParticleManager::Fetch(std::uint16_t id, std::function<void(std::shared_ptr<engine::Object>)> done) {
  // The conditional yields a copy of the loader, kept alive by the reference, so the call stays
  // valid even if SetLoader replaces the stored one meanwhile.
  const Loader& loader = State().loader ? State().loader : Loader(FetchWithResourceManager);
  loader(AssetName(id), [done = std::move(done)](const std::string&, std::shared_ptr<engine::Object> asset,
                                                 const AssetArgs&) { done(std::move(asset)); });
}

void QZParticleManager::Load(std::uint16_t id, LoadCallback callback) {
  // A cached null counts as an answer too: the callback gets it at once and no new fetch starts.
  if (auto cached = State().particleCache.find(id); cached != State().particleCache.end()) {
    if (callback) callback(AssetName(id), cached->second);
    return;
  }
  Fetch(id, [id, callback = std::move(callback)](std::shared_ptr<engine::Object> asset) {
    Remember(id, asset);
    if (callback) callback(AssetName(id), asset);
  });
}

void QZParticleManager::PreLoad(std::uint16_t id) {
  if (IsCached(id)) return;
  Fetch(id, [id](std::shared_ptr<engine::Object> asset) { Remember(id, asset); });
}

GameObject* QZParticleManager::particleRoot() {
  auto root = State().m_ParticleRoot.lock();
  // The root is made on demand and again after it has been destroyed, for instance along with its
  // scene.
  if (!root || root->destroyed()) {
    root = GameObject::Create("QZParticleManager");
    State().m_ParticleRoot = root;
  }
  return root.get();
}

void QZParticleManager::Play(std::uint16_t id, bool loop, engine::Transform* parent, engine::Vector3 position,
                             engine::Vector3 rotation, int /*layer*/, const std::vector<engine::Vector3>& /*path*/) {
  // While particles are off, nothing is fetched either.
  if (!enableParticle) return;
  if (auto cached = State().particleCache.find(id); cached != State().particleCache.end()) {
    Spawn(id, cached->second, loop, parent, position, rotation);
    return;
  }
  // The parent may be gone by the time the template arrives.
  std::weak_ptr<GameObject> weakParent;
  if (parent) weakParent = std::static_pointer_cast<GameObject>(parent->gameObject()->shared_from_this());
  // An empty weakParent could mean that no parent was given or that it has gone; this flag tells
  // the two apart.
  bool hadParent = parent != nullptr;
  Fetch(id, [=](std::shared_ptr<engine::Object> asset) {
    auto alive = weakParent.lock();
    if (hadParent && (!alive || alive->destroyed())) {
      // The effect has lost its place, but the template is kept for the next Play.
      Remember(id, asset);
      return;
    }
    // Checked again because particles may have been switched off during the load.
    if (enableParticle) Spawn(id, asset, loop, alive ? alive->transform() : nullptr, position, rotation);
  });
}

void QZParticleManager::Spawn(std::uint16_t id, const std::shared_ptr<engine::Object>& asset, bool loop,
                              engine::Transform* parent, engine::Vector3 position, engine::Vector3 rotation) {
  auto prefab = std::dynamic_pointer_cast<engine::Prefab>(asset);
  // A null asset, or one that is not a prefab, spawns nothing.
  if (!prefab) return;
  Remember(id, asset);
  auto& live = State().particleTable[id];
  auto effect = prefab->Instantiate(parent ? parent : particleRoot()->transform());
  auto* manager = effect->AddComponent<QZParticleManager>();
  manager->particleId = id;
  live.push_back(effect->SharedComponent(manager));
  effect->set_name(AssetName(id));
  // Placement is local to the parent, or to the shared root when none was given, and replaces what
  // the prefab had.
  effect->transform()->set_localPosition(position);
  effect->transform()->set_localScale({1, 1, 1});
  effect->transform()->set_localEulerAngles(rotation);
  // Remembers the instance materials present at spawn, so they can still be destroyed if a graphic
  // later changes its material or goes away.
  ForEachInHierarchy(*effect, [&](GameObject& object) {
    for (auto* graphic : object.GetComponents<engine::ui::Graphic>())
      if (IsInstanceMaterial(graphic->material())) manager->instanceMaterials_.push_back(graphic->material());
  });
  // A looping effect gets no end time and runs until Stop or until its parent is destroyed.
  if (!loop) manager->destroyAt_ = engine::Time::time() + LifeOf(*effect);
}

void QZParticleManager::Update() {
  if (destroyAt_ >= 0 && engine::Time::time() >= destroyAt_) {
    // A negative time means no timed end; resetting it makes sure Destroy is requested only once.
    destroyAt_ = -1;
    engine::Object::Destroy(gameObject());
  }
}

void QZParticleManager::CleanMaterials() {
  // Gathers materials again, since graphics may have gained instance materials after the spawn.
  if (GameObject* effect = gameObject())
    ForEachInHierarchy(*effect, [&](GameObject& object) {
      for (auto* graphic : object.GetComponents<engine::ui::Graphic>())
        if (IsInstanceMaterial(graphic->material())) instanceMaterials_.push_back(graphic->material());
    });
  for (const auto& weak : instanceMaterials_)
    if (auto material = weak.lock(); material && !material->destroyed()) engine::Object::DestroyImmediate(material.get());
  instanceMaterials_.clear();
}

void QZParticleManager::OnDestroy() {
  CleanMaterials();
  auto found = State().particleTable.find(particleId);
  if (found == State().particleTable.end()) return;
  std::erase_if(found->second, [this](const std::weak_ptr<engine::Component>& entry) {
    auto alive = entry.lock();
    // Expired entries are swept out along with this component's own.
    return !alive || alive.get() == this;
  });
}

std::vector<QZParticleManager*> QZParticleManager::LiveEffects(std::uint16_t id) {
  std::vector<QZParticleManager*> effects;
  auto found = State().particleTable.find(id);
  if (found == State().particleTable.end()) return effects;
  for (const auto& entry : found->second)
    if (auto alive = entry.lock(); alive && !alive->destroyed()) effects.push_back(static_cast<QZParticleManager*>(alive.get()));
  return effects;
}

void QZParticleManager::Stop(std::uint16_t id, engine::Transform* parent) {
  auto found = State().particleTable.find(id);
  if (found == State().particleTable.end()) return;
  auto& live = found->second;
  // Walking backwards keeps the indices still to be visited valid after an erase.
  for (auto i = static_cast<std::ptrdiff_t>(live.size()) - 1; i >= 0; --i) {
    auto entry = live[static_cast<std::size_t>(i)].lock();
    if (!entry || entry->destroyed()) {
      live.erase(live.begin() + i);
      continue;
    }
    GameObject* effect = entry->gameObject();
    // With a parent given, only its direct children are stopped; null stops the effects of this id
    // wherever they are.
    if (parent != nullptr && effect->transform()->parent() != parent) continue;
    // Removed from the list here already, so LiveEffects stops reporting the effect without
    // waiting for its OnDestroy.
    live.erase(live.begin() + i);
    engine::Object::Destroy(effect);
  }
}

void QZParticleManager::Stop(std::uint16_t id) { Stop(id, nullptr); }

void QZParticleManager::Stop() {
  // The ids are copied first so that the table is not being iterated while effects are destroyed.
  std::vector<std::uint16_t> ids;
  for (const auto& [id, live] : State().particleTable) ids.push_back(id);
  for (std::uint16_t id : ids) Stop(id, nullptr);
}

void QZParticleManager::SwitchParticle(bool enable) {
  enableParticle = enable;
  // Switching off also ends the running effects; switching on again does not bring them back.
  if (!enable) Stop();
}

}  // namespace qz
