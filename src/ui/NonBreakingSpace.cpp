/*
 * Swaps spaces for no-break spaces, once in Awake and again from the text's dirty-vertices
 * callback.
 */
#include "ui/NonBreakingSpace.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/ui/Text.h"

namespace qz {

void NonBreakingSpace::Awake() {
  text_ = gameObject()->GetComponent<engine::ui::Text>();
  if (text_ == nullptr) return;
  auto alive = std::weak_ptr<engine::Object>(weak_from_this());
  // The callback belongs to the text and may outlast this component, so it checks the weak handle
  // before touching this.
  text_->RegisterDirtyVerticesCallback([this, alive] {
    if (auto self = alive.lock(); self && !self->destroyed()) Replace();
  });
  Replace();
}

void NonBreakingSpace::Replace() {
  const std::string& current = text_->text();
  // This also ends the recursion when set_text below triggers the callback again.
  if (current.find(' ') == std::string::npos) return;
  std::string replaced;
  replaced.reserve(current.size() + 8);
  for (char c : current) {
    if (c == ' ')
      replaced += no_breaking_space;
    else
      replaced.push_back(c);
  }
  text_->set_text(std::move(replaced));
}

}  // namespace qz
