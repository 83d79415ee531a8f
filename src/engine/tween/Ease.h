#pragma once

namespace engine::tween {

// The easing curves. Unset means "the engine's default ease".
enum class Ease {
  Unset = 0,
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
};

// The eased position of t in [0, 1]; back and elastic curves leave [0, 1]
// between the ends. Unset evaluates as Linear.
float Evaluate(Ease ease, float t);

}  // namespace engine::tween
