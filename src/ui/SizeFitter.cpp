/*
 * Lets scene templates create the fitter: the registered factory adds the component, then reads
 * its two fit modes by name from the JSON properties. Registration has to come before a template
 * that names the type is loaded.
 */
#include "ui/SizeFitter.h"

#include <array>
#include <stdexcept>
#include <string>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"

namespace qz {
namespace {

using FitMode = engine::ui::ContentSizeFitter::FitMode;

FitMode ModeOf(const engine::GameObject& object, const nlohmann::json& properties, const char* name, FitMode fallback) {
  if (!properties.contains(name)) return fallback;
  constexpr std::array<const char*, 3> modes = {"Unconstrained", "MinSize", "PreferredSize"};
  const auto& value = properties[name];
  // The index becomes the enum value, so the names must keep the order of FitMode: "MinSize" at
  // index 1 gives the mode with value 1.
  for (std::size_t i = 0; i < modes.size(); ++i)
    if (value.is_string() && value.get<std::string>() == modes[i]) return static_cast<FitMode>(i);
  // Reached for unknown names, wrong case, numbers and an explicit null.
  throw std::runtime_error("scene template: " + object.name() + ".SizeFitter." + name +
                           " must be one of Unconstrained, MinSize, PreferredSize (not " + value.dump() + ")");
}

}  // namespace

void SizeFitter::RegisterComponentType() {
  engine::ComponentRegistry::Register("SizeFitter", [](engine::GameObject& object, const nlohmann::json& properties) {
    auto* fitter = object.AddComponent<SizeFitter>();
    fitter->horizontalFit = ModeOf(object, properties, "horizontalFit", fitter->horizontalFit);
    fitter->verticalFit = ModeOf(object, properties, "verticalFit", fitter->verticalFit);
  });
}

}  // namespace qz
