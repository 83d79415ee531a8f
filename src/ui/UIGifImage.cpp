/*
 * Plays a list of sprites as an animation on an Image widget. SetSprite fills the list and shows
 * the first frame, then Update swaps frames by engine time. A still sprite leaves the list empty,
 * which makes Update return at once.
 */
#include "ui/UIGifImage.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Sprite.h"
#include "engine/Time.h"
#include "engine/ui/Image.h"
#include "textures/QZAtlasManager.h"

namespace qz {

engine::ui::Image* UIGifImage::image() {
  if (baseImage_ == nullptr || baseImage_->destroyed()) {
    baseImage_ = gameObject()->GetComponent<engine::ui::Image>();
    if (baseImage_ == nullptr) baseImage_ = gameObject()->AddComponent<engine::ui::Image>();
  }
  return baseImage_;
}

void UIGifImage::Awake() { image(); }

void UIGifImage::SetSprite(const std::string& atlasName, const std::string& spriteName, int spriteCount) {
  sprites.clear();
  if (spriteCount > 1) {
    for (int k = 0; k < spriteCount; ++k) {
      // For spriteName "run" and spriteCount 3 the names looked up are run, run1 and run2.
      auto frame = QZAtlasManager::Get(atlasName, k == 0 ? spriteName : spriteName + std::to_string(k));
      if (frame) sprites.push_back(std::move(frame));
    }
    image()->set_sprite(sprites.empty() ? nullptr : sprites.front());
  } else {
    image()->set_sprite(QZAtlasManager::Get(atlasName, spriteName));
  }
  currentIndex = 0;
}

void UIGifImage::Update() {
  auto now = static_cast<float>(engine::Time::time());
  if (now < nextUpdateTime || sprites.empty()) return;
  // The list and the index are public, so the modulo keeps the access in range after the list was
  // replaced by a shorter one.
  image()->set_sprite(sprites[static_cast<std::size_t>(currentIndex) % sprites.size()]);
  nextUpdateTime = now + updateInterval;
  if (++currentIndex >= static_cast<int>(sprites.size())) {
    // With updateInterval 0.3 and roundInterval 2 the last frame stays for 2 s; with roundInterval
    // 0 it stays for 0.3 s.
    nextUpdateTime = now + std::max(updateInterval, roundInterval);
    currentIndex = 0;
  }
}

}  // namespace qz
