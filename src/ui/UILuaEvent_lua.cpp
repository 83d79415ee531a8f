// What scripts see of the UI event components and their event kinds.
#include "engine/GameObject.h"
#include "engine/ui/EventTrigger.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"
#include "ui/UIAnimationEvent.h"
#include "ui/UIEvent.h"
#include "ui/UIEventDrag.h"
#include "ui/UILuaEvent.h"
#include "ui/UISlider.h"

namespace qz {
namespace {

using engine::ui::BaseEventData;
using engine::ui::PointerEventData;

// Tells pointer data from plain event data by a runtime cast, giving null for the latter. The
// pointer properties below rely on it to decide between a value and nil.
const PointerEventData* PointerOf(const BaseEventData& data) { return dynamic_cast<const PointerEventData*>(&data); }

// The data of the event being dispatched; the pointer members are nil for
// selection and navigation events that no pointer raised.
void RegisterEventDataBindings(BindingRegistry& registry) {
  // A registry that already knows the event data class is left as it is, so calling this again
  // does not bind the class twice.
  if (registry.Find(typeid(BaseEventData)) != nullptr) return;
  // Pointer and plain events share one script class. A script tells them apart through isPointer
  // or by testing a pointer property for nil.
  registry.Class<BaseEventData>("Engine.EventSystems.BaseEventData")
      .Method("Use", &BaseEventData::Use)
      .Property("used", &BaseEventData::used)
      .Property("isPointer", [](const BaseEventData& d) { return PointerOf(d) != nullptr; })
      .Property("button",
                [](const BaseEventData& d) -> std::optional<int> {
                  // The button goes to Lua as the plain integer of its enum value.
                  if (auto* p = PointerOf(d)) return static_cast<int>(p->button);
                  // The empty optional keeps an event without a pointer from looking like one with
                  // a real button number.
                  return std::nullopt;
                })
      .Property("clickCount",
                [](const BaseEventData& d) -> std::optional<int> {
                  // A pointer event with a count of 0 and an event without a pointer stay
                  // distinct: the first reads 0, the second nil.
                  if (auto* p = PointerOf(d)) return p->clickCount;
                  return std::nullopt;
                })
      .Property("dragging",
                [](const BaseEventData& d) -> std::optional<bool> {
                  // This has three outcomes: true, false, or nil without a pointer. Lua treats
                  // false and nil alike in a condition, so a script that must tell them apart has
                  // to compare with nil.
                  if (auto* p = PointerOf(d)) return p->dragging;
                  return std::nullopt;
                })
      .Property("pointerPress",
                [](const BaseEventData& d) -> engine::GameObject* {
                  auto* p = PointerOf(d);
                  // Event data can outlive the pressed object, since a script may hold on to it
                  // after the dispatch. The IsAlive test turns a destroyed object into nil.
                  return p && engine::Object::IsAlive(p->pointerPress) ? p->pointerPress : nullptr;
                })
      .Property("pointerEnter", [](const BaseEventData& d) -> engine::GameObject* {
        auto* p = PointerOf(d);
        // The same test as for pointerPress: the object under the pointer may have been destroyed
        // since the event was raised.
        return p && engine::Object::IsAlive(p->pointerEnter) ? p->pointerEnter : nullptr;
      });
}

}  // namespace


// Binds from base to derived: EventTrigger, then UILuaEvent, then the two event components. Both
// components name UILuaEvent as their base, so the members they share are bound once, there. The
// event kinds and the event data are registered before the classes whose members use them.
void RegisterUILuaEventBindings(BindingRegistry& registry) {
  // Needed as the named base of UILuaEvent below, but bound here only if the registry does not
  // have it yet.
  if (registry.Find(typeid(engine::ui::EventTrigger)) == nullptr)
    registry.Class<engine::ui::EventTrigger, engine::Behaviour>("Engine.UI.EventTrigger");
  // Scripts pass these values to SetListener and SetPassEvent. A kind added to the engine's enum
  // also needs a line here before scripts can use its name.
  registry.Enum<UIEventKind>("UIEventKind")
      .Value("PointerEnter", UIEventKind::PointerEnter)
      .Value("PointerExit", UIEventKind::PointerExit)
      .Value("PointerDown", UIEventKind::PointerDown)
      .Value("PointerUp", UIEventKind::PointerUp)
      .Value("PointerClick", UIEventKind::PointerClick)
      .Value("Drag", UIEventKind::Drag)
      .Value("Drop", UIEventKind::Drop)
      .Value("Scroll", UIEventKind::Scroll)
      .Value("UpdateSelected", UIEventKind::UpdateSelected)
      .Value("Select", UIEventKind::Select)
      .Value("Deselect", UIEventKind::Deselect)
      .Value("Move", UIEventKind::Move)
      .Value("InitializePotentialDrag", UIEventKind::InitializePotentialDrag)
      .Value("BeginDrag", UIEventKind::BeginDrag)
      .Value("EndDrag", UIEventKind::EndDrag)
      .Value("Submit", UIEventKind::Submit)
      .Value("Cancel", UIEventKind::Cancel);
  RegisterEventDataBindings(registry);
  // SetListener is overloaded, so a lambda picks the Lua version where a bare member pointer would
  // be ambiguous. SetColor takes four numbers, which spares scripts from building a colour object.
  // latestEventTime is static, so a write through it is seen by every event component.
  registry.Class<UILuaEvent, engine::ui::EventTrigger>("UILuaEvent")
      .Property("eventData", [](const UILuaEvent& e) { return e.eventData; },
                [](UILuaEvent& e, std::optional<std::shared_ptr<BaseEventData>> data) {
                  // Assigning nil arrives as an empty optional and drops the component's hold on
                  // the event data.
                  e.eventData = data ? std::move(*data) : nullptr;
                })
      .Method("ClearListener", [](UILuaEvent& event) { event.ClearListener(); })
      .Method("SetColor", [](UILuaEvent& event, float r, float g, float b, float a) { event.SetColor({r, g, b, a}); })
      .Method("SetListener", [](UILuaEvent& event, UIEventKind kind, LuaFunctionRef function) {
        event.SetListener(kind, std::move(function));
      })
      .Method("SetPassEvent", &UILuaEvent::SetPassEvent)
      .Method("ClearPassEvent", &UILuaEvent::ClearPassEvent)
      .Method("PlayAudio", &UILuaEvent::PlayAudio)
      .Method("StartScale", &UILuaEvent::StartScale)
      .Method("EndScale", &UILuaEvent::EndScale)
      .StaticField("latestEventTime", &UILuaEvent::latestEventTime, Access::ReadWrite)
      .Field("clickAudioPath", &UILuaEvent::clickAudioPath, Access::ReadWrite)
      .Field("clickScale", &UILuaEvent::clickScale, Access::ReadWrite)
      .Field("parameter", &UILuaEvent::parameter, Access::ReadWrite);
  // Scripts raise events by hand without event data.
  registry.Class<UIEvent, UILuaEvent>("UIEvent")
      .Method("OnPointerEnter", [](UIEvent& e) { e.OnPointerEnter(nullptr); })
      .Method("OnPointerExit", [](UIEvent& e) { e.OnPointerExit(nullptr); })
      .Method("OnPointerDown", [](UIEvent& e) { e.OnPointerDown(nullptr); })
      .Method("OnPointerUp", [](UIEvent& e) { e.OnPointerUp(nullptr); })
      .Method("OnPointerClick", [](UIEvent& e) { e.OnPointerClick(nullptr); })
      .Method("OnDrop", [](UIEvent& e) { e.OnDrop(nullptr); })
      .Method("OnScroll", [](UIEvent& e) { e.OnScroll(nullptr); })
      .Method("OnUpdateSelected", [](UIEvent& e) { e.OnUpdateSelected(nullptr); })
      .Method("OnSelect", [](UIEvent& e) { e.OnSelect(nullptr); })
      .Method("OnDeselect", [](UIEvent& e) { e.OnDeselect(nullptr); })
      .Method("OnMove", [](UIEvent& e) { e.OnMove(nullptr); })
      .Method("OnInitializePotentialDrag", [](UIEvent& e) { e.OnInitializePotentialDrag(nullptr); })
      .Method("OnSubmit", [](UIEvent& e) { e.OnSubmit(nullptr); })
      .Method("OnCancel", [](UIEvent& e) { e.OnCancel(nullptr); })
      .Method("OnEndEdit", &UIEvent::OnEndEdit);
  // With null data the listeners still run and find eventData empty, but the event is not passed
  // on to an object underneath, because PassEvent needs a pointer position.
  registry.Class<UIEventDrag, UILuaEvent>("UIEventDrag")
      .Method("OnBeginDrag", [](UIEventDrag& e) { e.OnBeginDrag(nullptr); })
      .Method("OnDrag", [](UIEventDrag& e) { e.OnDrag(nullptr); })
      .Method("OnEndDrag", [](UIEventDrag& e) { e.OnEndDrag(nullptr); });
  // Sits directly on Behaviour, not on UILuaEvent, so it has none of the event listeners, sound or
  // scaling and binds a parameter field of its own.
  registry.Class<UIAnimationEvent, engine::Behaviour>("UIAnimationEvent")
      .Method("SetAnimateCallBck", &UIAnimationEvent::SetAnimateCallBck)
      .Method("AnimateCallLua", &UIAnimationEvent::AnimateCallLua)
      .Field("parameter", &UIAnimationEvent::parameter, Access::ReadWrite);
  // The class bindings above describe members; these calls register the component types by name.
  // UILuaEvent has no entry, as it receives no events by itself.
  ComponentTypes::Register<UIEvent>("UIEvent");
  ComponentTypes::Register<UIEventDrag>("UIEventDrag");
  ComponentTypes::Register<UIAnimationEvent>("UIAnimationEvent");
  // The slider gets only its type name here; this function binds none of its members.
  ComponentTypes::Register<UISlider>("UISlider");
}

}  // namespace qz
