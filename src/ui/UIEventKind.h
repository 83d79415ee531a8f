#pragma once

#include "engine/ui/EventData.h"

namespace qz {

// The seventeen UI event kinds (0 PointerEnter to 16 Cancel): the engine's
// pointer and selection kinds, used as listener keys.
using UIEventKind = engine::ui::EventTriggerType;

}  // namespace qz
