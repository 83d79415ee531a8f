/*
 * Holds a JSON template that is checked once, at construction, so Instantiate can hand it to
 * SceneManager as an object.
 */
#include "engine/Prefab.h"

#include <stdexcept>

#include "engine/SceneManager.h"

namespace engine {

Prefab::Prefab(std::string name, nlohmann::json objectTemplate)
    : Object(std::move(name)), template_(std::move(objectTemplate)) {
  // The name parameter has been moved from by now, so the message reads the stored name.
  if (!template_.is_object()) throw std::runtime_error("Scene template " + this->name() + " is not a JSON object");
}

std::shared_ptr<GameObject> Prefab::Instantiate(Transform* parent) const {
  return SceneManager::Instantiate(template_, parent);
}

}  // namespace engine
