/*
 * Turns a left click or a submit into one guarded call of each listener, while the button is
 * active and interactable.
 */
#include "engine/ui/Button.h"

#include "engine/FrameLoop.h"

namespace engine::ui {

void Button::Press() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  auto listeners = onClick_;  // a listener may add or remove listeners
  for (auto& listener : listeners) FrameLoop::Guarded(listener, "button click listener");
}

void Button::OnPointerClick(const PointerData& data) {
  // A click without pointer data counts as a left click.
  if (data && data->button != InputButton::Left) return;
  Press();
}

void Button::OnSubmit(const BaseData&) { Press(); }

}  // namespace engine::ui
