#pragma once

#include "engine/ui/ContentSizeFitter.h"

namespace qz {

// The engine's content-size fitter that scripts can force to fit again.
class SizeFitter : public engine::ui::ContentSizeFitter {
 public:
  void SetDirty() { SetLayoutDirty(); }

  // Registers "SizeFitter" for scene templates (horizontalFit, verticalFit).
  static void RegisterComponentType();
};

}  // namespace qz
