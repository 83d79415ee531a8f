#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/Ref.h"
#include "engine/ui/Selectable.h"

namespace engine::ui {

class ToggleGroup;
class Graphic;

// An on/off switch: a click or submit flips it; its graphic (the check mark)
// is shown only while it is on. In a group, turning one on turns the others
// off, and the one that is on cannot be clicked off unless the group allows
// switching off.
class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  using ValueChanged = std::function<void(bool)>;
  ~Toggle() override;

  bool isOn() const { return isOn_; }
  void set_isOn(bool on) { Set(on, true); }
  void SetIsOnWithoutNotify(bool on) { Set(on, false); }
  ToggleGroup* group() const;
  void set_group(ToggleGroup* group);
  Graphic* graphic() const;
  void set_graphic(Graphic* graphic);
  void AddValueChangedListener(ValueChanged listener) { onValueChanged_.push_back(std::move(listener)); }
  void RemoveAllValueChangedListeners() { onValueChanged_.clear(); }

  void OnPointerClick(const PointerData& data) override;
  void OnSubmit(const BaseData& data) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ToggleGroup;
  void Set(bool on, bool notify);
  void InternalToggle();
  void ShowGraphic() const;

  bool isOn_ = false;
  Ref<ToggleGroup> group_;
  Ref<Graphic> graphic_;
  std::vector<ValueChanged> onValueChanged_;
};

// Keeps at most one of its toggles on.
class ToggleGroup : public Behaviour {
 public:
  bool allowSwitchOff = false;

  void RegisterToggle(Toggle* toggle);
  void UnregisterToggle(Toggle* toggle);
  // Turns every other toggle of the group off (with notification).
  void NotifyToggleOn(Toggle* toggle, bool sendCallback = true);
  void SetAllTogglesOff(bool sendCallback = true);
  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  // Turns one toggle on when none is and switching off is not allowed.
  void EnsureValidState();

 private:
  std::vector<Toggle*> Live() const;
  std::vector<Ref<Toggle>> toggles_;
};

}  // namespace engine::ui
