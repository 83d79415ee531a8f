// Scene templates and prefabs from content: any JSON either builds its
// objects or throws std::runtime_error, never a crash. Uses the component
// types that content may name.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/SceneManager.h"
#include "engine/ui/WidgetTypes.h"
#include "ui/UIEvent.h"
#include "ui/UISlider.h"

namespace {

bool RegisterComponents() {
  engine::ui::RegisterWidgetTypes();
  qz::UISlider::RegisterComponentType();
  qz::UIEvent::RegisterComponentType();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool registered = RegisterComponents();
  (void)registered;
  auto json = nlohmann::json::parse(data, data + size, nullptr, false);
  if (json.is_discarded()) return 0;
  try {
    engine::SceneManager::LoadScene(json);
  } catch (const std::runtime_error&) {
  }
  try {
    engine::Prefab prefab("fuzz", std::move(json));
    prefab.Instantiate();
  } catch (const std::runtime_error&) {
  }
  engine::SceneManager::Clear();
  return 0;
}
