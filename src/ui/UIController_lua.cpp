// What scripts see of the panel controller.
#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"
#include "ui/UIController.h"
#include "ui/UIDropdown.h"
#include "ui/UILuaEvent.h"
#include "ui/UISlider.h"

namespace qz {
namespace {

using Builder = ClassBuilder<UIController>;

// A widget list as a read-write Lua array of the live widgets.
template <class T>
void ListProperty(Builder& builder, const std::string& name, WidgetList<T> UIController::*list) {
  // The getter returns the live widgets by value, so a script that wants to change a list assigns
  // a whole array, which the setter hands to Assign.
  builder.Property(
      name, [list](const UIController& c) { return (c.*list).Live(); },
      [list](UIController& c, std::vector<T*> widgets) { (c.*list).Assign(widgets); });
}

void CallbackProperty(Builder& builder, const std::string& name, LuaFunctionRef UIController::*callback) {
  builder.Property(
      name, [callback](const UIController& c) { return c.*callback; },
      [callback](UIController& c, std::optional<LuaFunctionRef> function) {
        // Assigning nil stores an empty reference, which the controller tests before each call, so
        // that is how a script removes a callback.
        c.*callback = function ? std::move(*function) : LuaFunctionRef();
      });
}

}  // namespace

// Exposes the controller and, if no binding for it exists yet, engine::Prefab; the Find test keeps
// the prefab class from being registered twice.
void RegisterUIControllerBindings(BindingRegistry& registry) {
  // Panels arrive as scene templates (QZResourceManager.Load of a ".prefab")
  // and are instantiated under the canvas.
  if (registry.Find(typeid(engine::Prefab)) == nullptr)
    registry.Class<engine::Prefab, engine::Object>("Engine.Prefab")
        .Method("Instantiate", [](const engine::Prefab& prefab, std::optional<engine::Transform*> parent) {
          // Without a parent argument the prefab is instantiated with a null parent.
          return prefab.Instantiate(parent ? *parent : nullptr);
        });
  auto controller = registry.Class<UIController, engine::Behaviour>("UIController");
  // Member pointers serve where the C++ signature suits scripts as it is. Initialize, Open and
  // Close go through lambdas because default arguments are not part of a member pointer: the first
  // accepts a missing string, and the other two gather any number of Lua arguments into the vector
  // passed to onOpen or onClose. Spellings such as FindCanvase and gameObjct are the names scripts
  // use, so changing the strings breaks those scripts.
  controller.Method("FindGameObject", &UIController::FindGameObject)
      .Method("FindCanvase", &UIController::FindCanvase)
      .Method("FindImage", &UIController::FindImage)
      .Method("FindText", &UIController::FindText)
      .Method("FindRawImage", &UIController::FindRawImage)
      .Method("FindInputField", &UIController::FindInputField)
      .Method("FindDropdown", &UIController::FindDropdown)
      .Method("FindSlider", &UIController::FindSlider)
      .Method("FindScrollContent", &UIController::FindScrollContent)
      .Method("FindEvent", &UIController::FindEvent)
      .Method("FindToggle", &UIController::FindToggle)
      .Method("SelectToggle", &UIController::SelectToggle)
      .Method("Initialize", [](UIController& c, std::optional<std::string> ignored) { c.Initialize(ignored.value_or("")); })
      .Method("SetFadeIn", &UIController::SetFadeIn)
      .Method("SetFadeOut", &UIController::SetFadeOut)
      .Method("Open", [](UIController& c, LuaVarArgs values) { return c.Open(values.values); })
      .Method("Close", [](UIController& c, LuaVarArgs values) { c.Close(values.values); })
      .Method("Hide", &UIController::Hide)
      .Method("ChangeStyle", &UIController::ChangeStyle)
      .Method("RebuilderRectTransfrom", &UIController::RebuilderRectTransfrom)
      .Field("usePreviousStack", &UIController::usePreviousStack, Access::ReadWrite)
      .Property("canvas", [](UIController& c) { return c.canvas(); })
      .Property("gameObjct", &UIController::gameObjct)
      .Property("transform", [](const UIController& c) { return c.transform(); })
      .PlainProperty("visible", &UIController::visible);
  // The names equal the list keys read by UIController::RegisterComponentType, so a list has one
  // name in templates and scripts. A new list needs a line in both places, and a Find method if
  // scripts are to search it.
  ListProperty(controller, "gameObjects", &UIController::gameObjects);
  ListProperty(controller, "canvases", &UIController::canvases);
  ListProperty(controller, "images", &UIController::images);
  ListProperty(controller, "texts", &UIController::texts);
  ListProperty(controller, "rawImages", &UIController::rawImages);
  ListProperty(controller, "inputFields", &UIController::inputFields);
  ListProperty(controller, "dropdowns", &UIController::dropdowns);
  ListProperty(controller, "sliders", &UIController::sliders);
  ListProperty(controller, "scrollContents", &UIController::scrollContents);
  ListProperty(controller, "events", &UIController::events);
  ListProperty(controller, "toggles", &UIController::toggles);
  // onOpen and onClose can veto by returning false, while the results of onHide and onVisible are
  // ignored. The fade functions are not properties: scripts set them with their durations through
  // SetFadeIn and SetFadeOut.
  CallbackProperty(controller, "onOpen", &UIController::onOpen);
  CallbackProperty(controller, "onClose", &UIController::onClose);
  CallbackProperty(controller, "onHide", &UIController::onHide);
  CallbackProperty(controller, "onVisible", &UIController::onVisible);
  // This entry is separate from the one of the same name in engine::ComponentRegistry, which
  // serves scene templates.
  ComponentTypes::Register<UIController>("UIController");
}

}  // namespace qz
