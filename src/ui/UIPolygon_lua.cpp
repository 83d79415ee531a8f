// What scripts see of the radar chart.
#include "engine/GameObject.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"
#include "ui/UIPolygon.h"

namespace qz {

// Only the value polygon's settings are registered; the Background fields, Size and Dot are left
// out.
void RegisterUIPolygonBindings(BindingRegistry& registry) {
  registry.Class<UIPolygon, engine::ui::Graphic>("UIPolygon")
      .Field("Thickness", &UIPolygon::Thickness, Access::ReadWrite)
      .Field("Sides", &UIPolygon::Sides, Access::ReadWrite)
      .Field("Rotation", &UIPolygon::Rotation, Access::ReadWrite)
      .Field("VerticesDistances", &UIPolygon::VerticesDistances, Access::ReadWrite);
  // This name repeats the class name above, so a rename touches both.
  ComponentTypes::Register<UIPolygon>("UIPolygon");
}

}  // namespace qz
