#pragma once

#include "engine/ui/EventHandlers.h"
#include "ui/UILuaEvent.h"

namespace qz {

// The event component of draggable widgets: receives only the begin-drag,
// drag and end-drag kinds (a widget that is also tapped carries a UIEvent too).
class UIEventDrag : public UILuaEvent,
                    public engine::ui::IBeginDragHandler,
                    public engine::ui::IDragHandler,
                    public engine::ui::IEndDragHandler {
 public:
  using PointerData = engine::ui::PointerData;

  void OnBeginDrag(const PointerData& data) override { Receive(UIEventKind::BeginDrag, data); }
  void OnDrag(const PointerData& data) override { Receive(UIEventKind::Drag, data); }
  void OnEndDrag(const PointerData& data) override { Receive(UIEventKind::EndDrag, data); }

  // Registers "UIEventDrag" for scene templates ("clickAudioPath", "clickScale").
  static void RegisterComponentType();
};

}  // namespace qz
