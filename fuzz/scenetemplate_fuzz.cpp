// Scene templates and prefabs from content: any JSON either builds its
// objects or throws std::runtime_error, never a crash, and what it built
// survives a frame. Uses the component types that content may name. Each
// input has a frame loop of its own, so nothing piles up between inputs.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/SceneManager.h"
#include "engine/ui/WidgetTypes.h"
#include "ui/TextWidgetTypes.h"
#include "ui/UIEvent.h"
#include "ui/UISlider.h"

namespace {

bool RegisterComponents() {
  engine::ui::RegisterWidgetTypes();
  qz::UISlider::RegisterComponentType();
  qz::UIEvent::RegisterComponentType();
  qz::RegisterTextWidgetTypes();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool registered = RegisterComponents();
  (void)registered;
  auto json = nlohmann::json::parse(data, data + size, nullptr, false);
  if (json.is_discarded()) return 0;
  engine::FrameLoop loop;  // resets the engine now and when it goes
  try {
    engine::SceneManager::LoadScene(json);
  } catch (const std::runtime_error&) {
  }
  loop.Step();
  try {
    engine::Prefab prefab("fuzz", std::move(json));
    prefab.Instantiate();
  } catch (const std::runtime_error&) {
  }
  loop.Step();
  return 0;
}
