/*
 * Moves a row of equal cells one at a time and slides the content to the chosen cell. A drag sets
 * a trigger by speed or distance, OnEndDrag turns it into a call to SnapToIndex, StartSlide
 * records both ends, and LateUpdate interpolates until FinishSlide tells the listeners. Two
 * counters run side by side: cellIndex is the place in the current child order and sets the
 * content position, while actualIndex follows the steps taken and is not touched when children are
 * reordered. Touches are blocked from the start of a slide to its end.
 */
#include "ui/UIScrollSnap.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/ScrollRect.h"

namespace qz {

using engine::GameObject;

engine::ui::ScrollRect* UIScrollSnap::scrollRect() const { return gameObject()->GetComponent<engine::ui::ScrollRect>(); }

engine::RectTransform* UIScrollSnap::content() const {
  engine::ui::ScrollRect* scroll = scrollRect();
  return scroll ? scroll->content() : nullptr;
}

// The order is the sibling order, which wrapping and unshifting rely on. An element whose
// destruction is still pending is counted until it is marked destroyed.
std::vector<GameObject*> UIScrollSnap::LayoutElements() const {
  std::vector<GameObject*> elements;
  if (engine::RectTransform* inner = content())
    for (const auto& child : inner->children())
      if (!child->destroyed() && child->GetComponent<engine::ui::LayoutElement>() != nullptr) elements.push_back(child.get());
  return elements;
}

int UIScrollSnap::LayoutElementCount() const { return static_cast<int>(LayoutElements().size()); }

// The last cell that can stand at the left edge with the view still full: 7 elements of width 100
// in a view of 300 give 7 - 3 = 4. With fewer elements than fit, the result is negative and the
// range checks reject every index.
int UIScrollSnap::maxCellIndex() const {
  engine::ui::ScrollRect* scroll = scrollRect();
  if (scroll == nullptr || cellSize.x == 0) return 0;
  int viewCells = static_cast<int>(std::floor(scroll->gameObject()->rectTransform()->sizeDelta().x / cellSize.x));
  return LayoutElementCount() - viewCells;
}

// The remainder of a negative number is negative in C++, so one step back from 0 among 5 elements
// gives -1, which becomes 4.
int UIScrollSnap::CurrentIndex() const {
  int count = LayoutElementCount();
  if (count == 0) return actualIndex;
  int index = actualIndex % count;
  return index < 0 ? index + count : index;
}

// The cell size must be read first, since position and width are both computed from it. The
// closing MoveToIndex changes neither counter, as both already hold startingIndex, but it raises
// onRelease for the first cell.
void UIScrollSnap::Start() {
  actualIndex = cellIndex = startingIndex;
  if (engine::RectTransform* inner = content())
    if (auto* grid = inner->gameObject()->GetComponent<engine::ui::GridLayoutGroup>()) cellSize = grid->cellSize;
  SetContentX(-cellSize.x * static_cast<float>(cellIndex));
  ResizeContent(LayoutElementCount());
  if (startingIndex < LayoutElementCount()) MoveToIndex(startingIndex);
}

void UIScrollSnap::SetContentX(float x) {
  if (engine::RectTransform* inner = content()) inner->set_anchoredPosition({x, inner->anchoredPosition().y});
}

void UIScrollSnap::ShiftContent(float dx) {
  if (engine::RectTransform* inner = content()) SetContentX(inner->anchoredPosition().x + dx);
}

void UIScrollSnap::ResizeContent(int count) {
  if (engine::RectTransform* inner = content())
    inner->set_sizeDelta({cellSize.x * static_cast<float>(count), inner->rect().height});
}

// Iterates over a copy, so a listener may add to or remove from onRelease without invalidating the
// loop.
void UIScrollSnap::RaiseRelease() {
  auto listeners = onRelease;
  for (auto& listener : listeners) listener(cellIndex);
}

// Jumps without a slide. An index out of range keeps the current cell, yet onRelease is still
// raised and the content is realigned.
void UIScrollSnap::MoveToIndex(int newCellIndex) {
  if (newCellIndex >= 0 && newCellIndex <= maxCellIndex()) {
    actualIndex += newCellIndex - cellIndex;
    cellIndex = newCellIndex;
  }
  RaiseRelease();
  SetContentX(-cellSize.x * static_cast<float>(cellIndex));
}

void UIScrollSnap::SnapToIndex(int newCellIndex) {
  // While wrapping, no range check is made: the index may reach either edge, and WrapElements
  // brings it back inside once the slide ends. In the other case an index out of range just slides
  // back to the current cell.
  if (maxCellIndex() > 0 && wrapAround) {
    actualIndex += newCellIndex - cellIndex;
    cellIndex = newCellIndex;
    wrapSubscribed_ = true;
  } else if (newCellIndex >= 0 && newCellIndex <= maxCellIndex()) {
    actualIndex += newCellIndex - cellIndex;
    cellIndex = newCellIndex;
  }
  RaiseRelease();
  StartSlide();
}

void UIScrollSnap::BlockTouches(bool block) {
  if (auto* group = gameObject()->GetComponent<engine::ui::CanvasGroup>()) group->set_blocksRaycasts(!block);
}

// Starts from where the content is now, so a call during a slide redirects it without a jump.
void UIScrollSnap::StartSlide() {
  engine::RectTransform* inner = content();
  if (inner == nullptr) return;
  releasedPosition = inner->anchoredPosition();
  targetPosition = {-cellSize.x * static_cast<float>(cellIndex), releasedPosition.y};
  lerpStartedAt = engine::Time::Now();
  BlockTouches(true);
  isLerping = true;
}

void UIScrollSnap::LateUpdate() {
  engine::RectTransform* inner = content();
  if (!isLerping || inner == nullptr) return;
  double elapsed = std::chrono::duration<double, std::milli>(engine::Time::Now() - lerpStartedAt).count();
  // Clamping lets a late frame land exactly on the target, and a duration of zero or less finishes
  // at once. After 50 of 200 ms, t is 0.25, so a slide from 0 to -100 stands at -25.
  double t = lerpTimeMilliSeconds > 0 ? std::clamp(elapsed / lerpTimeMilliSeconds, 0.0, 1.0) : 1.0;
  float x = releasedPosition.x + (targetPosition.x - releasedPosition.x) * static_cast<float>(t);
  SetContentX(x);
  if (std::abs(x - targetPosition.x) < 0.001f) FinishSlide();
}

void UIScrollSnap::FinishSlide() {
  isLerping = false;
  BlockTouches(false);
  // Wrapping comes before the notifications, so listeners and the script callback see the final
  // child order and cellIndex.
  if (wrapSubscribed_) WrapElements();
  auto listeners = onLerpComplete;
  for (auto& listener : listeners) listener();
  wrapSubscribed_ = false;
  if (luaCallBack) luaCallBack(CurrentIndex(), luaCallBackKind);
}

// Moves an element from one end to the other and shifts the content by one cell the opposite way,
// so the picture stays still. With cell width 100, arriving at cell 0 puts the last element in
// front, makes cellIndex 1 and moves x from 0 to -100.
void UIScrollSnap::WrapElements() {
  std::vector<GameObject*> elements = LayoutElements();
  if (elements.empty()) return;
  if (cellIndex < 1) {
    elements.back()->transform()->SetAsFirstSibling();
    cellIndex += 1;
    ShiftContent(-cellSize.x);
  } else if (cellIndex >= maxCellIndex()) {
    elements.front()->transform()->SetAsLastSibling();
    cellIndex -= 1;
    ShiftContent(cellSize.x);
  }
}

void UIScrollSnap::OnDrag(const engine::ui::PointerData& data) {
  if (!data) return;
  // Speed is in units per millisecond: 20 units in a 16 ms frame give 1.25. A frame time of zero
  // gives infinity or NaN, which the next line discards. One fast frame is enough, as the flag
  // stays set until the drag ends.
  double speed = std::abs(data->delta.x / (engine::Time::deltaTime() * 1000.0));
  if (std::isfinite(speed) && speed > triggerAcceleration) indexChangeTriggered = true;
}

void UIScrollSnap::OnEndDrag(const engine::ui::PointerData& data) {
  engine::RectTransform* inner = content();
  if (!data || inner == nullptr || cellSize.x == 0) return;
  bool change = indexChangeTriggered;
  indexChangeTriggered = false;
  // Distance from the cell's resting place, in percent of a cell: cell 2 of width 100 rests at
  // -200, so x = -206 is 6 percent away and passes the default limit of 5.
  float away = 100 * std::abs((inner->anchoredPosition().x + cellSize.x * static_cast<float>(cellIndex)) / cellSize.x);
  if (away > triggerPercent) change = true;
  if (!change) {
    StartSlide();
    return;
  }
  // A release to the left of the press point means the content was pulled left, towards the next
  // cell.
  if (data->pressPosition.x - data->position.x > 0) {
    SnapToIndex(cellIndex + 1);
  } else {
    SnapToIndex(cellIndex - 1);
  }
}

void UIScrollSnap::PushLayoutElement(GameObject* element) {
  engine::RectTransform* inner = content();
  if (element == nullptr || inner == nullptr) return;
  element->transform()->SetParent(inner, false);
  ResizeContent(LayoutElementCount());
}

// The new first element pushes the others one cell to the right, so cellIndex and the content
// position are both corrected to keep the same cell in view. The parent is set before resizing so
// that the count includes it.
void UIScrollSnap::UnshiftLayoutElement(GameObject* element) {
  engine::RectTransform* inner = content();
  if (element == nullptr || inner == nullptr) return;
  cellIndex += 1;
  element->transform()->SetParent(inner, false);
  element->transform()->SetAsFirstSibling();
  ResizeContent(LayoutElementCount());
  ShiftContent(-cellSize.x);
}

void UIScrollSnap::PopLayoutElement() {
  std::vector<GameObject*> elements = LayoutElements();
  if (elements.empty()) return;
  // The element goes at the end of the frame: the maximal index still counts it.
  int lastCell = maxCellIndex();
  engine::Object::Destroy(elements.back());
  // The destroyed element is still among the children here, so the new count is taken from the
  // list and not from LayoutElementCount.
  ResizeContent(static_cast<int>(elements.size()) - 1);
  if (cellIndex == lastCell) cellIndex -= 1;
}

// The reverse of UnshiftLayoutElement: with the first cell gone, the content moves right by one
// cell and the index drops by one.
void UIScrollSnap::ShiftLayoutElement() {
  std::vector<GameObject*> elements = LayoutElements();
  if (elements.empty()) return;
  engine::Object::Destroy(elements.front());
  ResizeContent(static_cast<int>(elements.size()) - 1);
  cellIndex -= 1;
  ShiftContent(cellSize.x);
}

void UIScrollSnap::SetOnLerpComplete(std::function<void(int, int)> callback, int kind) {
  luaCallBack = std::move(callback);
  luaCallBackKind = kind;
}

void UIScrollSnap::ScrollRectEnable(bool enable) {
  if (engine::ui::ScrollRect* scroll = scrollRect()) scroll->set_enabled(enable);
}

// The argument is used directly as the enabled state: true enables both the scroll view and this
// pager, false disables both. ScrollRectEnable leaves the pager's own state alone.
void UIScrollSnap::LockedScroll(bool locked) {
  if (engine::ui::ScrollRect* scroll = scrollRect()) scroll->set_enabled(locked);
  set_enabled(locked);
}

}  // namespace qz
