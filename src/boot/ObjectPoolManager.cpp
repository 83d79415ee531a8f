/*
 * Keeps released scene objects in one stack per pool name: Release deactivates and pushes, Get
 * pops the newest and reactivates it.
 */
#include "boot/ObjectPoolManager.h"

namespace qz {

std::shared_ptr<engine::GameObject> ObjectPoolManager::Get(const std::string& poolName) {
  auto& pool = pools_[poolName];
  while (!pool.empty()) {
    std::shared_ptr<engine::GameObject> object = std::move(pool.back());
    pool.pop_back();
    // An object can be destroyed while it lies in the pool; such entries are dropped here and the
    // search goes on.
    if (engine::Object::IsAlive(object)) {
      object->SetActive(true);
      return object;
    }
  }
  return nullptr;
}

void ObjectPoolManager::Release(const std::string& poolName, std::shared_ptr<engine::GameObject> object) {
  if (!engine::Object::IsAlive(object)) return;
  object->SetActive(false);
  pools_[poolName].push_back(std::move(object));
}

std::size_t ObjectPoolManager::Count(const std::string& poolName) const {
  auto found = pools_.find(poolName);
  return found == pools_.end() ? 0 : found->second.size();
}

}  // namespace qz
