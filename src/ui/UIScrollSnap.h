#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/EventHandlers.h"

namespace engine {
class GameObject;
class RectTransform;
namespace ui {
class CanvasGroup;
class ScrollRect;
}  // namespace ui
}  // namespace engine

namespace qz {

// Makes a horizontal scroll view, whose content is a grid of equal cells, a
// pager: a flick or a long enough drag moves exactly one cell, as a linear
// slide of a fixed wall-clock duration; with wrapAround the cells form an
// endless carousel. The pages are the content's direct children that carry a
// LayoutElement.
class UIScrollSnap : public engine::Behaviour, public engine::ui::IDragHandler, public engine::ui::IEndDragHandler {
 public:
  int startingIndex = 0;
  bool wrapAround = false;
  float lerpTimeMilliSeconds = 200;
  float triggerPercent = 5;
  float triggerAcceleration = 1;
  // Raised when a slide ends.
  std::vector<std::function<void()>> onLerpComplete;
  // Raised with the cell index whenever a cell is chosen.
  std::vector<std::function<void(int)>> onRelease;
  int actualIndex = 0;
  int cellIndex = 0;
  int luaCallBackKind = 0;
  engine::Vector2 cellSize{};
  bool indexChangeTriggered = false;
  bool isLerping = false;
  std::chrono::system_clock::time_point lerpStartedAt{};
  engine::Vector2 releasedPosition{};
  engine::Vector2 targetPosition{};
  // Called with (CurrentIndex, luaCallBackKind) when a slide ends.
  std::function<void(int index, int kind)> luaCallBack;

  void PushLayoutElement(engine::GameObject* element);
  void PopLayoutElement();
  void UnshiftLayoutElement(engine::GameObject* element);
  void ShiftLayoutElement();
  int LayoutElementCount() const;
  // The logical cell, counted modulo the elements.
  int CurrentIndex() const;
  void SnapToNext() { SnapToIndex(cellIndex + 1); }
  void SnapToPrev() { SnapToIndex(cellIndex - 1); }
  void SnapToIndex(int newCellIndex);
  void MoveToIndex(int newCellIndex);
  void SetOnLerpComplete(std::function<void(int, int)> callback, int kind);
  void ScrollRectEnable(bool enable);
  void LockedScroll(bool locked);
  int maxCellIndex() const;

  engine::ui::ScrollRect* scrollRect() const;
  engine::RectTransform* content() const;

  void OnDrag(const engine::ui::PointerData& data) override;
  void OnEndDrag(const engine::ui::PointerData& data) override;
  void Start() override;
  void LateUpdate() override;

 private:
  std::vector<engine::GameObject*> LayoutElements() const;
  void ResizeContent(int count);
  void ShiftContent(float dx);
  void SetContentX(float x);
  void StartSlide();
  void FinishSlide();
  void WrapElements();
  void RaiseRelease();
  void BlockTouches(bool block);

  bool wrapSubscribed_ = false;
};

}  // namespace qz
