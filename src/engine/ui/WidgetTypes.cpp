#include "engine/ui/WidgetTypes.h"

#include <stdexcept>
#include <string>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace engine::ui {
namespace {

std::vector<float> ReadFloats(const nlohmann::json& value, std::size_t count, const std::string& what) {
  if (!value.is_array() || value.size() != count)
    throw std::runtime_error("scene template: " + what + " must be an array of " + std::to_string(count) +
                             " numbers");
  std::vector<float> numbers;
  for (const auto& number : value) numbers.push_back(number.get<float>());
  return numbers;
}

void ApplyGraphic(Graphic& graphic, const nlohmann::json& properties, const std::string& where) {
  if (properties.contains("color")) {
    auto c = ReadFloats(properties["color"], 4, where + ".color");
    graphic.set_color({c[0], c[1], c[2], c[3]});
  }
  graphic.set_raycastTarget(properties.value("raycastTarget", graphic.raycastTarget()));
}

template <class T>
void RegisterGraphic(const std::string& type, void (*extra)(T&, const nlohmann::json&, const std::string&)) {
  ComponentRegistry::Register(type, [type, extra](GameObject& object, const nlohmann::json& properties) {
    T* graphic = object.AddComponent<T>();
    std::string where = object.name() + "." + type;
    ApplyGraphic(*graphic, properties, where);
    if (extra) extra(*graphic, properties, where);
  });
}

}  // namespace

void RegisterWidgetTypes() {
  RegisterGraphic<Text>("Text", [](Text& text, const nlohmann::json& properties, const std::string&) {
    text.set_text(properties.value("text", std::string()));
    text.set_fontSize(ComponentRegistry::IntProperty(properties, "fontSize", text.fontSize()));
  });
  RegisterGraphic<Image>("Image", nullptr);
  RegisterGraphic<RawImage>("RawImage", [](RawImage& image, const nlohmann::json& properties, const std::string& where) {
    if (properties.contains("uvRect")) {
      auto r = ReadFloats(properties["uvRect"], 4, where + ".uvRect");
      image.set_uvRect({r[0], r[1], r[2], r[3]});
    }
  });
  ComponentRegistry::Register("Slider", [](GameObject& object, const nlohmann::json& properties) {
    auto* slider = object.AddComponent<Slider>();
    slider->SetRange(properties.value("minValue", 0.0f), properties.value("maxValue", 1.0f));
    slider->set_wholeNumbers(properties.value("wholeNumbers", false));
    slider->SetValueWithoutNotify(properties.value("value", slider->minValue()));
  });
}

}  // namespace engine::ui
