// Selectables (button, toggle, slider, dropdown, input field) and the scroll
// view for scripts. Listeners are Lua functions.
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/EngineUIBindings.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"
#include "lua/binding/LuaFunctionRef.h"

namespace qz {

using namespace engine::ui;

namespace {

// A host listener that calls the Lua function while its state lives.
template <class... A>
std::function<void(A...)> LuaListener(LuaFunctionRef function) {
  // The closure owns the reference and drops it with the last copy of the listener. std::function
  // needs a copyable target, and Slider copies its whole listener list before calling out, so
  // LuaFunctionRef has to stay copyable.
  return [function = std::move(function)](A... args) {
    // Tested at each call, not when the listener is added, because a widget can hold the listener
    // longer than the Lua state lasts. After that the call does nothing, though the entry stays in
    // the widget's list.
    if (function.alive()) function.Call<void>(args...);
  };
}

}  // namespace

// Binds the classes, then their nested enumerations, then the component types. Selectable comes
// before the five classes that name it as their base, and properties such as direction are bound
// ahead of the enumeration they use.
void RegisterSelectableBindings(BindingRegistry& registry) {
  // interactable can be written, IsInteractable only asked. Slider's pointer, drag and arrow-key
  // handlers test IsInteractable but its value setter does not, so a script can still move a
  // slider that the user cannot.
  registry.Class<Selectable, engine::Behaviour>("Engine.UI.Selectable")
      .Property("interactable", &Selectable::interactable, &Selectable::set_interactable)
      .Property("targetGraphic", &Selectable::targetGraphic, &Selectable::set_targetGraphic)
      .Method("IsInteractable", &Selectable::IsInteractable)
      .Method("Select", &Selectable::Select);
  // The empty argument list means the Lua function is called with nothing. std::function objects
  // cannot be compared with each other, so scripts get no way to remove one listener, only all of
  // them.
  registry.Class<Button, Selectable>("Engine.UI.Button")
      .Method("AddClickListener", [](Button& b, LuaFunctionRef f) { b.AddClickListener(LuaListener<>(std::move(f))); })
      .Method("RemoveAllClickListeners", &Button::RemoveAllClickListeners)
      .Method("Press", &Button::Press);
  // allowSwitchOff is bound as a data member, so no setter takes part in a write. SetAllTogglesOff
  // goes through a lambda because a pointer to a member function would lose any default arguments.
  registry.Class<ToggleGroup, engine::Behaviour>("Engine.UI.ToggleGroup")
      .Field("allowSwitchOff", &ToggleGroup::allowSwitchOff, Access::ReadWrite)
      .Method("SetAllTogglesOff", [](ToggleGroup& g) { g.SetAllTogglesOff(); })
      .Method("AnyTogglesOn", &ToggleGroup::AnyTogglesOn);
  // The argument type of LuaListener cannot be deduced from a LuaFunctionRef, so each binding
  // spells it out to match its widget: bool here, float for Slider, int for Dropdown, a string for
  // InputField.
  registry.Class<Toggle, Selectable>("Engine.UI.Toggle")
      .Property("isOn", &Toggle::isOn, &Toggle::set_isOn)
      .Property("group", &Toggle::group, &Toggle::set_group)
      .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify)
      .Method("AddValueChangedListener",
              [](Toggle& t, LuaFunctionRef f) { t.AddValueChangedListener(LuaListener<bool>(std::move(f))); })
      .Method("RemoveAllValueChangedListeners", &Toggle::RemoveAllValueChangedListeners);
  // Either bound is written through SetRange with the other one read back, so each write clamps
  // the value anew and may call the listeners. Order matters: with range 0 to 1 and value 0.5,
  // writing minValue 5 and then maxValue 10 makes the value 1 and then 5, two calls. Writing
  // maxValue first leaves 0.5 alone, and minValue then makes it 5 in a single call.
  registry.Class<Slider, Selectable>("Engine.UI.Slider")
      .Property("value", &Slider::value, [](Slider& s, float v) { s.set_value(v); })
      .Property("normalizedValue", &Slider::normalizedValue, &Slider::set_normalizedValue)
      .Property("minValue", &Slider::minValue, [](Slider& s, float v) { s.SetRange(v, s.maxValue()); })
      .Property("maxValue", &Slider::maxValue, [](Slider& s, float v) { s.SetRange(s.minValue(), v); })
      .Property("wholeNumbers", &Slider::wholeNumbers, &Slider::set_wholeNumbers)
      .Property("direction", &Slider::direction, &Slider::set_direction)
      .Property("fillRect", &Slider::fillRect, &Slider::set_fillRect)
      .Property("handleRect", &Slider::handleRect, &Slider::set_handleRect)
      .Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify)
      .Method("AddValueChangedListener",
              [](Slider& s, LuaFunctionRef f) { s.AddValueChangedListener(LuaListener<float>(std::move(f))); })
      .Method("RemoveAllValueChangedListeners", &Slider::RemoveAllValueChangedListeners);
  // AddOption wraps its string in a list of one for AddOptions; optionCount has no setter.
  registry.Class<Dropdown, Selectable>("Engine.UI.Dropdown")
      .Property("value", &Dropdown::value, [](Dropdown& d, int v) { d.set_value(v); })
      .Property("optionCount", [](const Dropdown& d) { return static_cast<int>(d.options.size()); })
      .Property("captionText", &Dropdown::captionText, &Dropdown::set_captionText)
      .Method("AddOption", [](Dropdown& d, std::string text) { d.AddOptions({std::move(text)}); })
      .Method("GetOptionText", [](const Dropdown& d, int index) {
        // Indexes count from 0, unlike Lua arrays: with three options 0 to 2 are valid, and -1 or
        // 3 give an empty string. The test is made on the int, before the cast, as -1 would turn
        // into a huge size_t.
        return index >= 0 && index < static_cast<int>(d.options.size()) ? d.options[static_cast<std::size_t>(index)].text
                                                                          : std::string();
      })
      .Method("ClearOptions", &Dropdown::ClearOptions)
      .Method("RefreshShownValue", &Dropdown::RefreshShownValue)
      .Method("SetValueWithoutNotify", &Dropdown::SetValueWithoutNotify)
      .Method("Show", &Dropdown::Show)
      .Method("Hide", &Dropdown::Hide)
      .Method("AddValueChangedListener",
              [](Dropdown& d, LuaFunctionRef f) { d.AddValueChangedListener(LuaListener<int>(std::move(f))); })
      .Method("RemoveAllValueChangedListeners", &Dropdown::RemoveAllValueChangedListeners);
  // The text getter is a lambda whose return type is deduced as a plain std::string, so the
  // binding receives a copy and not a reference into the field. isFocused has no setter.
  registry.Class<InputField, Selectable>("Engine.UI.InputField")
      .Property("text", [](const InputField& f) { return f.text(); }, [](InputField& f, std::string t) { f.set_text(t); })
      .Property("characterLimit", &InputField::characterLimit, &InputField::set_characterLimit)
      .Property("contentType", &InputField::contentType, &InputField::set_contentType)
      .Property("lineType", &InputField::lineType, &InputField::set_lineType)
      .Property("isFocused", &InputField::isFocused)
      .Property("caretPosition", &InputField::caretPosition, &InputField::set_caretPosition)
      .Property("textComponent", &InputField::textComponent, &InputField::set_textComponent)
      .Method("ActivateInputField", &InputField::ActivateInputField)
      .Method("DeactivateInputField", &InputField::DeactivateInputField)
      .Method("SelectAll", &InputField::SelectAll)
      .Method("AddValueChangedListener",
              [](InputField& f, LuaFunctionRef fn) { f.AddValueChangedListener(LuaListener<const std::string&>(std::move(fn))); })
      .Method("AddEndEditListener",
              [](InputField& f, LuaFunctionRef fn) { f.AddEndEditListener(LuaListener<const std::string&>(std::move(fn))); })
      .Method("RemoveAllListeners", &InputField::RemoveAllListeners);
  // The seven plain fields map straight to data members, so no ScrollRect setter runs when one
  // changes. Content, viewport and the normalized positions go through setters.
  registry.Class<ScrollRect, engine::Behaviour>("Engine.UI.ScrollRect")
      .Field("horizontal", &ScrollRect::horizontal, Access::ReadWrite)
      .Field("vertical", &ScrollRect::vertical, Access::ReadWrite)
      .Field("movementType", &ScrollRect::movementType, Access::ReadWrite)
      .Field("elasticity", &ScrollRect::elasticity, Access::ReadWrite)
      .Field("inertia", &ScrollRect::inertia, Access::ReadWrite)
      .Field("decelerationRate", &ScrollRect::decelerationRate, Access::ReadWrite)
      .Field("scrollSensitivity", &ScrollRect::scrollSensitivity, Access::ReadWrite)
      .Property("content", &ScrollRect::content, &ScrollRect::set_content)
      .Property("viewport", &ScrollRect::viewport, &ScrollRect::set_viewport)
      .Property("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition,
                &ScrollRect::set_horizontalNormalizedPosition)
      .Property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition,
                &ScrollRect::set_verticalNormalizedPosition)
      .Property("dragging", &ScrollRect::dragging)
      .Method("StopMovement", &ScrollRect::StopMovement);

  // Enumerations nested in a class's name come after the class.
  registry.Enum<Slider::Direction>("Engine.UI.Slider.Direction")
      .Value("LeftToRight", Slider::Direction::LeftToRight).Value("RightToLeft", Slider::Direction::RightToLeft)
      .Value("BottomToTop", Slider::Direction::BottomToTop).Value("TopToBottom", Slider::Direction::TopToBottom);
  registry.Enum<InputField::ContentType>("Engine.UI.InputField.ContentType")
      .Value("Standard", InputField::ContentType::Standard).Value("Autocorrected", InputField::ContentType::Autocorrected)
      .Value("IntegerNumber", InputField::ContentType::IntegerNumber)
      .Value("DecimalNumber", InputField::ContentType::DecimalNumber)
      .Value("Alphanumeric", InputField::ContentType::Alphanumeric).Value("Name", InputField::ContentType::Name)
      .Value("EmailAddress", InputField::ContentType::EmailAddress)
      .Value("Password", InputField::ContentType::Password).Value("Pin", InputField::ContentType::Pin);
  registry.Enum<InputField::LineType>("Engine.UI.InputField.LineType")
      .Value("SingleLine", InputField::LineType::SingleLine)
      .Value("MultiLineSubmit", InputField::LineType::MultiLineSubmit)
      .Value("MultiLineNewline", InputField::LineType::MultiLineNewline);
  registry.Enum<ScrollRect::MovementType>("Engine.UI.ScrollRect.MovementType")
      .Value("Unrestricted", ScrollRect::MovementType::Unrestricted)
      .Value("Elastic", ScrollRect::MovementType::Elastic).Value("Clamped", ScrollRect::MovementType::Clamped);

  // Each name repeats the string given to Class above as a separate literal, so a rename has to
  // touch both. Selectable itself is not entered, only the types derived from it, the toggle group
  // and the scroll view.
  ComponentTypes::Register<Button>("Engine.UI.Button");
  ComponentTypes::Register<Toggle>("Engine.UI.Toggle");
  ComponentTypes::Register<ToggleGroup>("Engine.UI.ToggleGroup");
  ComponentTypes::Register<Slider>("Engine.UI.Slider");
  ComponentTypes::Register<Dropdown>("Engine.UI.Dropdown");
  ComponentTypes::Register<InputField>("Engine.UI.InputField");
  ComponentTypes::Register<ScrollRect>("Engine.UI.ScrollRect");
}

}  // namespace qz
