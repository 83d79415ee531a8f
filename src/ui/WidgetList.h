#pragma once

#include <memory>
#include <type_traits>
#include <string_view>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Object.h"

namespace qz {

// A named list of a panel's widgets, held weakly: a widget destroyed with
// its object drops out of the searches. A list that was never filled finds
// nothing.
template <class T>
class WidgetList {
 public:
  void Assign(const std::vector<T*>& widgets) {
    items_.clear();
    for (T* widget : widgets) items_.push_back(WeakOf(widget));
  }
  void Add(T* widget) { items_.push_back(WeakOf(widget)); }
  // The widgets that still exist, in list order.
  std::vector<T*> Live() const {
    std::vector<T*> live;
    for (const auto& item : items_)
      if (auto widget = item.lock(); widget && !widget->destroyed()) live.push_back(widget.get());
    return live;
  }
  // The first live widget whose object is named exactly name, or nullptr.
  T* Find(std::string_view name) const {
    for (T* widget : Live())
      if (const engine::GameObject* object = ObjectOf(*widget); object != nullptr && object->name() == name)
        return widget;
    return nullptr;
  }

 private:
  static std::weak_ptr<T> WeakOf(T* widget) {
    if (widget == nullptr) return {};
    return std::shared_ptr<T>(widget->weak_from_this().lock(), widget);
  }
  static const engine::GameObject* ObjectOf(const T& widget) {
    if constexpr (std::is_base_of_v<engine::GameObject, T>)
      return &widget;
    else
      return widget.gameObject();
  }

  std::vector<std::weak_ptr<T>> items_;
};

}  // namespace qz
