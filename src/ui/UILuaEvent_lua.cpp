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

void RegisterUILuaEventBindings(BindingRegistry& registry) {
  if (registry.Find(typeid(engine::ui::EventTrigger)) == nullptr)
    registry.Class<engine::ui::EventTrigger, engine::Behaviour>("Engine.UI.EventTrigger");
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
  registry.Class<UILuaEvent, engine::ui::EventTrigger>("UILuaEvent")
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
  registry.Class<UIEventDrag, UILuaEvent>("UIEventDrag")
      .Method("OnBeginDrag", [](UIEventDrag& e) { e.OnBeginDrag(nullptr); })
      .Method("OnDrag", [](UIEventDrag& e) { e.OnDrag(nullptr); })
      .Method("OnEndDrag", [](UIEventDrag& e) { e.OnEndDrag(nullptr); });
  registry.Class<UIAnimationEvent, engine::Behaviour>("UIAnimationEvent")
      .Method("SetAnimateCallBck", &UIAnimationEvent::SetAnimateCallBck)
      .Method("AnimateCallLua", &UIAnimationEvent::AnimateCallLua)
      .Field("parameter", &UIAnimationEvent::parameter, Access::ReadWrite);
  ComponentTypes::Register<UIEvent>("UIEvent");
  ComponentTypes::Register<UIEventDrag>("UIEventDrag");
  ComponentTypes::Register<UIAnimationEvent>("UIAnimationEvent");
  ComponentTypes::Register<UISlider>("UISlider");
}

}  // namespace qz
