#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/framework/Facade.h"

namespace engine {

// The framework's base of managers and views: reaches the facade and the
// other managers by name.
class FrameworkBehaviour : public Behaviour {
 public:
  static Facade& facade() { return Facade::Instance(); }
  template <class T>
  static T* GetManager(const std::string& name) {
    return facade().GetManager<T>(name);
  }
};

}  // namespace engine
