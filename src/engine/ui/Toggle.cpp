/*
 * Keeps a toggle's on state, its check mark and its group in step. Clicks, submits and set_isOn
 * all end in Toggle::Set, which applies the group's rule, stores the state, has the group turn the
 * others off, and then updates the mark and calls listeners. Groups hold weak references to their
 * toggles, which register when enabled and leave when disabled.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {
Toggle::~Toggle() = default;

ToggleGroup* Toggle::group() const { return group_.get(); }

void Toggle::set_group(ToggleGroup* group) {
  if (ToggleGroup* old = this->group()) old->UnregisterToggle(this);
  group_ = group;
  // An inactive toggle is not registered yet; OnEnable does that later.
  if (group && isActiveAndEnabled()) group->RegisterToggle(this);
  if (group && isOn_ && isActiveAndEnabled()) group->NotifyToggleOn(this);
}

Graphic* Toggle::graphic() const { return graphic_.get(); }

void Toggle::set_graphic(Graphic* graphic) {
  graphic_ = graphic;
  ShowGraphic();
}

void Toggle::ShowGraphic() const {
  if (Graphic* mark = graphic()) mark->set_enabled(isOn_);
}

void Toggle::Set(bool on, bool notify) {
  if (on == isOn_) return;
  ToggleGroup* in = group();
  // The rule binds only while both toggle and group are active.
  if (!on && in && !in->allowSwitchOff && isActiveAndEnabled() && in->isActiveAndEnabled()) {
    // The last toggle on in a group that does not allow switching off stays on.
    bool another = false;
    for (Toggle* toggle : in->ActiveToggles()) another = another || toggle != this;
    if (!another) return;
  }
  isOn_ = on;
  if (on && in && isActiveAndEnabled()) in->NotifyToggleOn(this, notify);
  ShowGraphic();
  if (!notify) return;
  // Works on a copy, so a listener may add or clear listeners during the loop.
  auto listeners = onValueChanged_;
  for (auto& listener : listeners) FrameLoop::Guarded([&] { listener(isOn_); }, "toggle listener");
}

void Toggle::InternalToggle() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  set_isOn(!isOn_);
}

void Toggle::OnPointerClick(const PointerData& data) {
  // Missing pointer data counts as a left click.
  if (data && data->button != InputButton::Left) return;
  InternalToggle();
}

void Toggle::OnSubmit(const BaseData&) { InternalToggle(); }

void Toggle::OnEnable() {
  Selectable::OnEnable();
  if (ToggleGroup* in = group()) in->RegisterToggle(this);
  ShowGraphic();
}

void Toggle::OnDisable() {
  Selectable::OnDisable();
  if (ToggleGroup* in = group()) in->UnregisterToggle(this);
}

// Returns a separate list without dead references, so callers can loop over it while toggles_
// changes.
std::vector<Toggle*> ToggleGroup::Live() const {
  std::vector<Toggle*> live;
  for (const auto& weak : toggles_)
    if (Toggle* toggle = weak.get()) live.push_back(toggle);
  return live;
}

void ToggleGroup::RegisterToggle(Toggle* toggle) {
  for (Toggle* known : Live())
    if (known == toggle) return;
  toggles_.emplace_back(toggle);
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) {
  // Also drops entries whose toggle is gone.
  std::erase_if(toggles_, [&](const Ref<Toggle>& known) {
    Toggle* live = known.get();
    return live == nullptr || live == toggle;
  });
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool sendCallback) {
  for (Toggle* other : Live()) {
    if (other == toggle || !other->isOn_) continue;
    // Set directly rather than through Set, so the allowSwitchOff check does not apply here.
    other->isOn_ = false;
    other->ShowGraphic();
    if (!sendCallback) continue;
    auto listeners = other->onValueChanged_;
    for (auto& listener : listeners) FrameLoop::Guarded([&] { listener(false); }, "toggle listener");
  }
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
  bool allow = allowSwitchOff;
  // Lifted for the loop, since Set would otherwise keep the last toggle on.
  allowSwitchOff = true;
  for (Toggle* toggle : Live()) toggle->Set(false, sendCallback);
  allowSwitchOff = allow;
}

bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> on;
  for (Toggle* toggle : Live())
    if (toggle->isOn_) on.push_back(toggle);
  return on;
}

void ToggleGroup::EnsureValidState() {
  auto live = Live();
  if (!allowSwitchOff && !AnyTogglesOn() && !live.empty()) live.front()->set_isOn(true);
}

}  // namespace engine::ui
