// Layout groups, layout elements and the content-size fitter for scripts.
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/EngineUIBindings.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/LayoutUtility.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"

namespace qz {

using namespace engine::ui;

namespace {

// Binds one member of the nested Settings struct as if it belonged to the element itself. T
// follows from the member pointer, so the same helper serves the bool, float and int settings.
template <class T>
void SettingsProperty(ClassBuilder<LayoutElement>& builder, const char* name, T LayoutElement::Settings::*field) {
  // Both lambdas capture field by value, because they are called long after this function has
  // returned. The setter only writes the value; LayoutElement::LayoutChanged notices the
  // difference from the last pass.
  builder.Property(name, [field](const LayoutElement& e) { return e.settings.*field; },
                   [field](LayoutElement& e, T value) { e.settings.*field = value; });
}

}  // namespace

// Describes the layout types to the script registry, each base class before the classes that name
// it as their base. The strings are the names scripts use, so renaming a C++ member leaves scripts
// working as long as its string stays.
void RegisterLayoutBindings(BindingRegistry& registry) {
  auto element = registry.Class<LayoutElement, engine::Behaviour>("Engine.UI.LayoutElement");
  // The sizes keep their C++ meaning in scripts: writing a negative number unsets one, and another
  // component may then decide it.
  SettingsProperty(element, "ignoreLayout", &LayoutElement::Settings::ignoreLayout);
  SettingsProperty(element, "minWidth", &LayoutElement::Settings::minWidth);
  SettingsProperty(element, "minHeight", &LayoutElement::Settings::minHeight);
  SettingsProperty(element, "preferredWidth", &LayoutElement::Settings::preferredWidth);
  SettingsProperty(element, "preferredHeight", &LayoutElement::Settings::preferredHeight);
  SettingsProperty(element, "flexibleWidth", &LayoutElement::Settings::flexibleWidth);
  SettingsProperty(element, "flexibleHeight", &LayoutElement::Settings::flexibleHeight);
  SettingsProperty(element, "layoutPriority", &LayoutElement::Settings::layoutPriority);

  // The preferred sizes have no setter because they are results of the input step; before the
  // first one they read 0. They are this group's own answer, whereas LayoutUtility weighs all
  // enabled layout elements on the object and applies the minimum.
  registry.Class<LayoutGroup, engine::Behaviour>("Engine.UI.LayoutGroup")
      .Property("childAlignment", [](const LayoutGroup& g) { return g.childAlignment; },
                [](LayoutGroup& g, TextAnchor anchor) { g.childAlignment = anchor; })
      .Property("preferredWidth", [](const LayoutGroup& g) { return g.preferredWidth(); })
      .Property("preferredHeight", [](const LayoutGroup& g) { return g.preferredHeight(); });
  registry.Class<HorizontalOrVerticalLayoutGroup, LayoutGroup>("Engine.UI.HorizontalOrVerticalLayoutGroup")
      .Field("spacing", &HorizontalOrVerticalLayoutGroup::spacing, Access::ReadWrite)
      .Field("childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::childForceExpandWidth, Access::ReadWrite)
      .Field("childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::childForceExpandHeight, Access::ReadWrite)
      .Field("childControlWidth", &HorizontalOrVerticalLayoutGroup::childControlWidth, Access::ReadWrite)
      .Field("childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight, Access::ReadWrite);
  // The horizontal and vertical groups add no members of their own here; what scripts can set on
  // them is bound on the shared base above.
  registry.Class<HorizontalLayoutGroup, HorizontalOrVerticalLayoutGroup>("Engine.UI.HorizontalLayoutGroup");
  registry.Class<VerticalLayoutGroup, HorizontalOrVerticalLayoutGroup>("Engine.UI.VerticalLayoutGroup");
  registry.Class<GridLayoutGroup, LayoutGroup>("Engine.UI.GridLayoutGroup")
      .Field("constraint", &GridLayoutGroup::constraint, Access::ReadWrite)
      .Field("constraintCount", &GridLayoutGroup::constraintCount, Access::ReadWrite);
  registry.Class<ContentSizeFitter, engine::Behaviour>("Engine.UI.ContentSizeFitter")
      .Field("horizontalFit", &ContentSizeFitter::horizontalFit, Access::ReadWrite)
      .Field("verticalFit", &ContentSizeFitter::verticalFit, Access::ReadWrite)
      .Method("SetLayoutDirty", &ContentSizeFitter::SetLayoutDirty);
  // A script that changes a setting and needs the resulting rectangles straight away calls the
  // first method; the second only asks for a later pass. Both accept a null rectangle, the first
  // doing nothing with it.
  registry.Class<LayoutRebuilder>("Engine.UI.LayoutRebuilder")
      .Method("ForceRebuildLayoutImmediate", [](engine::RectTransform* rect) { LayoutRebuilder::ForceRebuildLayoutImmediate(rect); })
      .Method("MarkLayoutForRebuild", [](engine::RectTransform* rect) { LayoutRebuilder::MarkLayoutForRebuild(rect); });
  // The C++ functions take a reference, so null is caught here and answered with 0 before anything
  // is dereferenced. The result is never below the minimum: preferred 80 with minimum 120 reads as
  // 120.
  registry.Class<LayoutUtility>("Engine.UI.LayoutUtility")
      .Method("GetPreferredWidth", [](engine::RectTransform* rect) { return rect ? LayoutUtility::GetPreferredWidth(*rect) : 0.0f; })
      .Method("GetPreferredHeight", [](engine::RectTransform* rect) { return rect ? LayoutUtility::GetPreferredHeight(*rect) : 0.0f; });

  // Enumerations nested in a class's name come after the class.
  registry.Enum<GridLayoutGroup::Constraint>("Engine.UI.GridLayoutGroup.Constraint")
      .Value("Flexible", GridLayoutGroup::Constraint::Flexible)
      .Value("FixedColumnCount", GridLayoutGroup::Constraint::FixedColumnCount)
      .Value("FixedRowCount", GridLayoutGroup::Constraint::FixedRowCount);
  // Scripts see only the values listed here, so a new enumerator needs its own entry.
  registry.Enum<ContentSizeFitter::FitMode>("Engine.UI.ContentSizeFitter.FitMode")
      .Value("Unconstrained", ContentSizeFitter::FitMode::Unconstrained)
      .Value("MinSize", ContentSizeFitter::FitMode::MinSize)
      .Value("PreferredSize", ContentSizeFitter::FitMode::PreferredSize);

  // The concrete components are registered a second time under the same names as their classes
  // above, so the two strings must stay in step. LayoutGroup is absent because it leaves the
  // SetLayout methods pure and cannot be created; LayoutRebuilder and LayoutUtility are not
  // components.
  ComponentTypes::Register<LayoutElement>("Engine.UI.LayoutElement");
  ComponentTypes::Register<HorizontalLayoutGroup>("Engine.UI.HorizontalLayoutGroup");
  ComponentTypes::Register<VerticalLayoutGroup>("Engine.UI.VerticalLayoutGroup");
  ComponentTypes::Register<GridLayoutGroup>("Engine.UI.GridLayoutGroup");
  ComponentTypes::Register<ContentSizeFitter>("Engine.UI.ContentSizeFitter");
}

}  // namespace qz
