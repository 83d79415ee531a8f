// What scripts see of the accordion tabs.
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"
#include "ui/UIScaleTabGroup.h"

namespace qz {

// A script that supplies baseObject must do so before SetTabCount, which creates no tabs without a
// template. Changes to padding or increaseDirect show at the next layout step.
void RegisterUIScaleTabGroupBindings(BindingRegistry& registry) {
  // Show has a private overload taking a bool, so a lambda picks the public one.
  registry.Class<UIScaleTabGroup, engine::Behaviour>("UIScaleTabGroup")
      .Method("SetTabCount", &UIScaleTabGroup::SetTabCount)
      .Method("Show", [](UIScaleTabGroup& group) { group.Show(); })
      .Method("ShowDirect", [](UIScaleTabGroup& group) { group.ShowDirect(); })
      .PlainProperty("increaseDirect", [](const UIScaleTabGroup& g) { return static_cast<int>(g.increaseDirect); },
                     [](UIScaleTabGroup& g, int axis) {
                       // Every value but 0 selects vertical, so writing 5 reads back as 1.
                       g.increaseDirect = axis == 0 ? UIScaleTabGroup::Axis::Horizontal : UIScaleTabGroup::Axis::Vertical;
                     })
      .Field("duration", &UIScaleTabGroup::duration, Access::ReadWrite)
      .Field("padding", &UIScaleTabGroup::padding, Access::ReadWrite)
      .Property("baseObject", &UIScaleTabGroup::baseObject, &UIScaleTabGroup::set_baseObject);
  ComponentTypes::Register<UIScaleTabGroup>("UIScaleTabGroup");
}

}  // namespace qz
