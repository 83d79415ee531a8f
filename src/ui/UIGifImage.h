#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {
class Sprite;
namespace ui {
class Image;
}
}  // namespace engine

namespace qz {

// Drives the image widget on its own object through a list of frame
// sprites from the UI atlases: updateInterval seconds per frame, and after
// the last frame a pause of max(updateInterval, roundInterval).
class UIGifImage : public engine::Behaviour {
 public:
  float updateInterval = 0.3f;
  float roundInterval = 0;
  std::vector<std::shared_ptr<engine::Sprite>> sprites;
  int currentIndex = 0;
  float nextUpdateTime = 0;

  // The driven image widget (added to the object when missing).
  engine::ui::Image* image();
  // With spriteCount > 1 the frames spriteName, spriteName1, spriteName2 ...
  // of the atlas (missing ones skipped); else the still sprite spriteName.
  void SetSprite(const std::string& atlasName, const std::string& spriteName, int spriteCount);

  void Awake() override;
  void Update() override;

 private:
  engine::ui::Image* baseImage_ = nullptr;
};

}  // namespace qz
