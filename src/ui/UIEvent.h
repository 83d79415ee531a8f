/*
 * Turns the engine's handler interfaces into a single path: each override tags its event with the
 * matching kind and hands it to Receive in the base class, which stores the data and dispatches
 * it. The overrides keep no state, so a change in how events are handled or ordered belongs in
 * UILuaEvent. Null event data is accepted here, as OnEndEdit shows.
 */
#pragma once

#include "engine/ui/EventHandlers.h"
#include "ui/UILuaEvent.h"

namespace qz {

// The event component of buttons and touchable areas: receives every event
// kind except the three drag kinds and dispatches it to the listeners.
class UIEvent : public UILuaEvent,
                public engine::ui::IPointerEnterHandler,
                public engine::ui::IPointerExitHandler,
                public engine::ui::IPointerDownHandler,
                public engine::ui::IPointerUpHandler,
                public engine::ui::IPointerClickHandler,
                public engine::ui::IDropHandler,
                public engine::ui::IScrollHandler,
                public engine::ui::IUpdateSelectedHandler,
                public engine::ui::ISelectHandler,
                public engine::ui::IDeselectHandler,
                public engine::ui::IMoveHandler,
                public engine::ui::IInitializePotentialDragHandler,
                public engine::ui::ISubmitHandler,
                public engine::ui::ICancelHandler {
 public:
  using PointerData = engine::ui::PointerData;
  using BaseData = engine::ui::BaseData;

  void OnPointerEnter(const PointerData& data) override { Receive(UIEventKind::PointerEnter, data); }
  void OnPointerExit(const PointerData& data) override { Receive(UIEventKind::PointerExit, data); }
  // Receive starts the press scale for this kind before the listeners run, and OnPointerUp ends it
  // the same way.
  void OnPointerDown(const PointerData& data) override { Receive(UIEventKind::PointerDown, data); }
  void OnPointerUp(const PointerData& data) override { Receive(UIEventKind::PointerUp, data); }
  // The click sound is requested before the listeners run, so a listener that changes
  // clickAudioPath affects only later clicks.
  void OnPointerClick(const PointerData& data) override { Receive(UIEventKind::PointerClick, data); }
  void OnDrop(const PointerData& data) override { Receive(UIEventKind::Drop, data); }
  void OnScroll(const PointerData& data) override { Receive(UIEventKind::Scroll, data); }
  // Selection kinds are declared with the base data type; a pass-through set for one of them takes
  // effect only if the object behind it is a PointerEventData.
  void OnUpdateSelected(const BaseData& data) override { Receive(UIEventKind::UpdateSelected, data); }
  void OnSelect(const BaseData& data) override { Receive(UIEventKind::Select, data); }
  void OnDeselect(const BaseData& data) override { Receive(UIEventKind::Deselect, data); }
  void OnMove(const engine::ui::AxisData& data) override { Receive(UIEventKind::Move, data); }
  void OnInitializePotentialDrag(const PointerData& data) override {
    Receive(UIEventKind::InitializePotentialDrag, data);
  }
  void OnSubmit(const BaseData& data) override { Receive(UIEventKind::Submit, data); }
  void OnCancel(const BaseData& data) override { Receive(UIEventKind::Cancel, data); }
  // Bound to an input field's end of editing: a Submit without event data.
  void OnEndEdit() { Receive(UIEventKind::Submit, nullptr); }

  // Registers "UIEvent" for scene templates ("clickAudioPath", "clickScale").
  static void RegisterComponentType();
};

}  // namespace qz
