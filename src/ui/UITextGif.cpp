/*
 * Steps a text widget through a list on a timer: index is the next entry to show, updateTime the
 * earliest moment for it.
 */
#include "ui/UITextGif.h"

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/ui/Text.h"

namespace qz {

engine::ui::Text* UITextGif::text() {
  if (baseText_ == nullptr || baseText_->destroyed()) {
    baseText_ = gameObject()->GetComponent<engine::ui::Text>();
    if (baseText_ == nullptr) baseText_ = gameObject()->AddComponent<engine::ui::Text>();
  }
  return baseText_;
}

void UITextGif::Awake() { text(); }

void UITextGif::Start() { index = 0; }

void UITextGif::Update() {
  auto now = static_cast<float>(engine::Time::time());
  if (texts.empty() || now < updateTime) return;
  // Wraps after the last entry, and also catches an index left outside a list that was shortened.
  if (index < 0 || index >= static_cast<int>(texts.size())) index = 0;
  text()->set_text(texts[static_cast<std::size_t>(index)]);
  ++index;
  updateTime = now + interval;
}

}  // namespace qz
