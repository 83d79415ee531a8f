#pragma once

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {
class GameObject;
}

namespace qz {

// Shows the smoothed frame time and rate in dark blue across the middle of
// the screen, and holds the application at its frame-rate target.
class FPSDisplay : public engine::Behaviour {
 public:
  float deltaTime = 0;
  int target = 60;

  // "{ms} ms ({fps} fps)" for the smoothed frame time.
  std::string Label() const;
  // The label's screen rectangle (x, y from the top, width, height) and font
  // size for a screen of this size.
  struct Layout {
    engine::Rect rect;
    int fontSize;
  };
  static Layout LayoutFor(int screenWidth, int screenHeight);

  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Show();

  std::weak_ptr<engine::GameObject> overlay_;
};

}  // namespace qz
