#pragma once

#include <functional>
#include <vector>

#include "engine/ui/Selectable.h"

namespace engine::ui {

// A selectable that calls its onClick listeners when clicked or submitted.
class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  using ClickListener = std::function<void()>;
  void AddClickListener(ClickListener listener) { onClick_.push_back(std::move(listener)); }
  void RemoveAllClickListeners() { onClick_.clear(); }

  void OnPointerClick(const PointerData& data) override;
  void OnSubmit(const BaseData& data) override;
  // What a click does: the listeners, when the button is active and interactable.
  void Press();

 private:
  std::vector<ClickListener> onClick_;
};

}  // namespace engine::ui
