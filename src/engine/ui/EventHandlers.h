/*
 * Defines one small interface per event kind, which a component inherits to receive that event.
 * EventSystem finds the handlers by dynamic_cast, so no registration is needed. The parameter type
 * states which data the kind requires: pointer and drag events take PointerData, Move takes
 * AxisData, and the selection, submit and cancel events take plain BaseData. The data is shared,
 * so all receivers of one event see the same object.
 */
#pragma once

#include <memory>

#include "engine/ui/EventData.h"

namespace engine::ui {

// Components receive an event kind by implementing its handler.
using PointerData = std::shared_ptr<PointerEventData>;
using BaseData = std::shared_ptr<BaseEventData>;
using AxisData = std::shared_ptr<AxisEventData>;

// Inherited virtually, so a component with several handlers has a single base of this type and the
// cast to it stays unambiguous. That cast is the quick test for whether a component handles events
// at all.
struct IEventSystemHandler {
  virtual ~IEventSystemHandler() = default;
};
struct IPointerEnterHandler : virtual IEventSystemHandler { virtual void OnPointerEnter(const PointerData& data) = 0; };
struct IPointerExitHandler : virtual IEventSystemHandler { virtual void OnPointerExit(const PointerData& data) = 0; };
struct IPointerDownHandler : virtual IEventSystemHandler { virtual void OnPointerDown(const PointerData& data) = 0; };
struct IPointerUpHandler : virtual IEventSystemHandler { virtual void OnPointerUp(const PointerData& data) = 0; };
struct IPointerClickHandler : virtual IEventSystemHandler { virtual void OnPointerClick(const PointerData& data) = 0; };
struct IDragHandler : virtual IEventSystemHandler { virtual void OnDrag(const PointerData& data) = 0; };
struct IDropHandler : virtual IEventSystemHandler { virtual void OnDrop(const PointerData& data) = 0; };
struct IScrollHandler : virtual IEventSystemHandler { virtual void OnScroll(const PointerData& data) = 0; };
struct IUpdateSelectedHandler : virtual IEventSystemHandler { virtual void OnUpdateSelected(const BaseData& data) = 0; };
struct ISelectHandler : virtual IEventSystemHandler { virtual void OnSelect(const BaseData& data) = 0; };
struct IDeselectHandler : virtual IEventSystemHandler { virtual void OnDeselect(const BaseData& data) = 0; };
// EventSystem does not call this when the data is of another type.
struct IMoveHandler : virtual IEventSystemHandler { virtual void OnMove(const AxisData& data) = 0; };
struct IInitializePotentialDragHandler : virtual IEventSystemHandler {
  virtual void OnInitializePotentialDrag(const PointerData& data) = 0;
};
struct IBeginDragHandler : virtual IEventSystemHandler { virtual void OnBeginDrag(const PointerData& data) = 0; };
struct IEndDragHandler : virtual IEventSystemHandler { virtual void OnEndDrag(const PointerData& data) = 0; };
struct ISubmitHandler : virtual IEventSystemHandler { virtual void OnSubmit(const BaseData& data) = 0; };
struct ICancelHandler : virtual IEventSystemHandler { virtual void OnCancel(const BaseData& data) = 0; };

}  // namespace engine::ui
