#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "lua/Manager.h"

namespace qz {

// The framework's object pool manager, as far as start-up needs it: named
// pools of inactive scene objects.
class ObjectPoolManager final : public Manager {
 public:
  // An object of the pool (a recycled one, or nullptr when the pool is empty).
  std::shared_ptr<engine::GameObject> Get(const std::string& poolName);
  void Release(const std::string& poolName, std::shared_ptr<engine::GameObject> object);
  std::size_t Count(const std::string& poolName) const;

 private:
  std::map<std::string, std::vector<std::shared_ptr<engine::GameObject>>> pools_;
};

}  // namespace qz
