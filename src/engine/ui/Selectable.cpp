/*
 * Event handlers record pointer and selection flags, and each then has the state worked out again
 * from those flags and the interactivity. A tint is set only when the resulting state differs from
 * the one last applied. Update catches changes made above this object, which send it no event.
 * Disabling resets the flags and the tint, and enabling forces the state to be applied anew.
 */
#include "engine/ui/Selectable.h"

#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

void Selectable::set_interactable(bool interactable) {
  interactable_ = interactable;
  // interactable_ is already changed here, so if giving up the selection leads to an evaluation,
  // it sees the disabled state.
  if (!interactable && EventSystem::currentSelectedGameObject() == gameObject())
    EventSystem::SetSelectedGameObject(nullptr);
  EvaluateAndTransitionToSelectionState();
}

Graphic* Selectable::targetGraphic() const {
  // The weak pointer does not keep the graphic alive, and one still held elsewhere may already be
  // marked destroyed, so both are checked. The cast holds because set_targetGraphic stores nothing
  // but a Graphic.
  if (auto set = targetGraphic_.lock(); set && !set->destroyed()) return static_cast<Graphic*>(set.get());
  return gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr;
}

void Selectable::set_targetGraphic(Graphic* graphic) {
  targetGraphic_.reset();
  if (graphic && graphic->gameObject()) targetGraphic_ = graphic->gameObject()->SharedComponent(graphic);
  EvaluateAndTransitionToSelectionState();
}

bool Selectable::IsInteractable() const {
  return interactable_ && gameObject() && CanvasGroup::InteractableAt(*gameObject());
}

Selectable::SelectionState Selectable::currentSelectionState() const {
  // The order is the priority: a selected widget under the pointer is Selected, not Highlighted,
  // and turns Pressed while held.
  if (!IsInteractable()) return SelectionState::Disabled;
  if (pointerDown_) return SelectionState::Pressed;
  if (hasSelection_) return SelectionState::Selected;
  if (pointerInside_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

void Selectable::Select() {
  if (IsInteractable()) EventSystem::SetSelectedGameObject(gameObject());
}

void Selectable::EvaluateAndTransitionToSelectionState() {
  SelectionState state = currentSelectionState();
  // applied_ starts out as Normal, so without appliedOnce_ a first state of Normal would be taken
  // for already applied and its tint never set.
  if (appliedOnce_ && state == applied_) return;
  applied_ = state;
  appliedOnce_ = true;
  Graphic* graphic = targetGraphic();
  if (transition != Transition::ColorTint || graphic == nullptr) return;
  Color tint = state == SelectionState::Disabled      ? colors.disabledColor
               : state == SelectionState::Pressed     ? colors.pressedColor
               : state == SelectionState::Selected    ? colors.selectedColor
               : state == SelectionState::Highlighted ? colors.highlightedColor
                                                      : colors.normalColor;
  float m = colors.colorMultiplier;
  graphic->set_tintColor({tint.r * m, tint.g * m, tint.b * m, tint.a * m});
}

void Selectable::OnPointerEnter(const PointerData&) {
  pointerInside_ = true;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerExit(const PointerData&) {
  pointerInside_ = false;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerDown(const PointerData& data) {
  if (data && data->button != InputButton::Left) return;
  if (IsInteractable()) EventSystem::SetSelectedGameObject(gameObject(), data);
  // Set even when not interactable; the state stays Disabled, but turns to Pressed if
  // interactivity returns while the button is held.
  pointerDown_ = true;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerUp(const PointerData& data) {
  if (data && data->button != InputButton::Left) return;
  pointerDown_ = false;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnSelect(const BaseData&) {
  hasSelection_ = true;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnDeselect(const BaseData&) {
  hasSelection_ = false;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnEnable() {
  // OnDisable resets the tint without touching applied_, so an unchanged state has to be applied
  // again.
  appliedOnce_ = false;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnDisable() {
  // An exit, release or deselection may not arrive while disabled, and a flag left set would show
  // a stale state later.
  pointerInside_ = pointerDown_ = hasSelection_ = false;
  if (Graphic* graphic = targetGraphic(); graphic && transition == Transition::ColorTint)
    graphic->set_tintColor({1, 1, 1, 1});
}

// A canvas group above may change interactivity without telling us: look
// again when a group or the hierarchy changed.
void Selectable::Update() {
  // Comparing the two counters spares the walk through the canvas groups in frames where neither
  // has moved.
  std::pair<std::uint64_t, std::uint64_t> now{CanvasGroup::interactableVersion(), Object::lifecycleGeneration()};
  if (now == groupsSeen_) return;
  groupsSeen_ = now;
  EvaluateAndTransitionToSelectionState();
}

}  // namespace engine::ui
