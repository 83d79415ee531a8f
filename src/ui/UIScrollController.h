#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/ui/EventHandlers.h"

namespace qz {

// Passes the begin and end of a drag on its object on to its two events.
class UIScrollController : public engine::Behaviour,
                           public engine::ui::IBeginDragHandler,
                           public engine::ui::IEndDragHandler {
 public:
  using DragEvent = std::function<void(const engine::ui::PointerData& data)>;

  DragEvent EndDragEvent;
  DragEvent BeginDragEvent;

  void OnBeginDrag(const engine::ui::PointerData& data) override {
    if (BeginDragEvent) BeginDragEvent(data);
  }
  void OnEndDrag(const engine::ui::PointerData& data) override {
    if (EndDragEvent) EndDragEvent(data);
  }
};

}  // namespace qz
