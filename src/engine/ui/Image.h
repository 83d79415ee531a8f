#pragma once

#include "engine/ui/Graphic.h"

namespace engine::ui {

// A filled rectangle (backdrops, buttons).
class Image final : public Graphic {};

}  // namespace engine::ui
