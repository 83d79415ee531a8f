// What scripts see of the size fitter they can force.
#include "engine/GameObject.h"
#include "engine/ui/ContentSizeFitter.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"
#include "ui/SizeFitter.h"

namespace qz {

void RegisterSizeFitterBindings(BindingRegistry& registry) {
  registry.Class<SizeFitter, engine::ui::ContentSizeFitter>("SizeFitter").Method("SetDirty", &SizeFitter::SetDirty);
  ComponentTypes::Register<SizeFitter>("SizeFitter");
}

}  // namespace qz
