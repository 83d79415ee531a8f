#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Object.h"

namespace engine {

class GameObject;
class Transform;

// A scene-template asset: one object description (with its children and
// components) in the form SceneManager reads, instantiated on demand.
class Prefab final : public Object {
 public:
  // Throws std::runtime_error when the description is not a JSON object.
  Prefab(std::string name, nlohmann::json objectTemplate);

  const nlohmann::json& objectTemplate() const { return template_; }
  std::shared_ptr<GameObject> Instantiate(Transform* parent = nullptr) const;

 private:
  nlohmann::json template_;
};

}  // namespace engine
