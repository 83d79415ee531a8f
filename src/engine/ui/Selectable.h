#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/EventHandlers.h"

namespace engine::ui {

class Graphic;

// The colours of a colour-tint transition, multiplied into the target
// graphic's mesh (times colorMultiplier). Applied at once: the host draws
// no fades.
struct ColorBlock {
  Color normalColor{1, 1, 1, 1};
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color selectedColor{0.96f, 0.96f, 0.96f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1;
  float fadeDuration = 0.1f;
};

// A widget the player can point at, press and select: it tracks whether the
// pointer is over it, pressed on it and whether it is selected, and tints its
// target graphic for the state it is in (disabled when not interactable,
// itself or through a canvas group).
class Selectable : public Behaviour,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
 public:
  enum class Transition { None = 0, ColorTint = 1 };
  enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };

  bool interactable() const { return interactable_; }
  void set_interactable(bool interactable);
  Transition transition = Transition::ColorTint;
  ColorBlock colors;
  // The graphic to tint: the one set, else the graphic on this object.
  Graphic* targetGraphic() const;
  void set_targetGraphic(Graphic* graphic);

  bool IsInteractable() const;
  SelectionState currentSelectionState() const;
  // Makes this the event system's selection.
  void Select();

  void OnPointerEnter(const PointerData& data) override;
  void OnPointerExit(const PointerData& data) override;
  void OnPointerDown(const PointerData& data) override;
  void OnPointerUp(const PointerData& data) override;
  void OnSelect(const BaseData& data) override;
  void OnDeselect(const BaseData& data) override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 protected:
  // Applies the state's transition (called whenever the state may have changed).
  void EvaluateAndTransitionToSelectionState();
  bool isPointerInside() const { return pointerInside_; }
  bool isPointerDown() const { return pointerDown_; }
  bool hasSelection() const { return hasSelection_; }

 private:
  bool interactable_ = true;
  bool pointerInside_ = false;
  bool pointerDown_ = false;
  bool hasSelection_ = false;
  std::weak_ptr<Component> targetGraphic_;
  SelectionState applied_ = SelectionState::Normal;
  std::pair<std::uint64_t, std::uint64_t> groupsSeen_{~0ull, ~0ull};
  bool appliedOnce_ = false;
};

}  // namespace engine::ui
