/*
 * Shows a long list through a small pool of items that is reused as the content scrolls. Waking
 * finds the scroll view and the template; initializing builds enough copies to cover the view,
 * sizes the content and subscribes to scroll events. Each event then turns the content's offset
 * into a root line, and when that line changes the slots move to their new entries and a callback
 * fills them. Initialize must come before Reset or Refresh, which place nothing while the pool is
 * empty.
 */
#include "ui/UIScrollContent.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/ScrollRect.h"
#include "ui/UIObjectCopy.h"
#include "ui/UIScrollOnCenter.h"

namespace qz {
namespace {

using engine::GameObject;
using engine::RectTransform;
using engine::ui::ScrollRect;

template <class T>
T* FindInParents(const engine::Transform* from) {
  for (const engine::Transform* at = from; at != nullptr; at = at->parent())
    if (T* found = at->gameObject()->GetComponent<T>()) return found;
  return nullptr;
}

// Rounds up: 7 entries in lines of 3 need 3 lines.
int CeilDiv(int a, int b) { return b == 0 ? 0 : static_cast<int>(std::ceil(static_cast<double>(a) / b)); }

}  // namespace

RectTransform* UIScrollContent::rectTransform() const { return gameObject()->rectTransform(); }

ScrollRect* UIScrollContent::scrollRect() const { return scrollRect_.get(); }

RectTransform* UIScrollContent::scrollRectTransform() const {
  ScrollRect* scroll = scrollRect();
  return scroll ? scroll->gameObject()->rectTransform() : nullptr;
}

RectTransform* UIScrollContent::scrollItem() const {
  auto item = scrollItem_.lock();
  return item && !item->destroyed() ? item->rectTransform() : nullptr;
}

UIScrollOnCenter* UIScrollContent::scrollOnCenter() const { return scrollOnCenter_.get(); }

// The expired test must come first: raw is a plain pointer and may be read only while the object
// is in memory.
RectTransform* UIScrollContent::Slot::live() const {
  // While the object is in memory, so is its rectangle.
  return !object.expired() && !raw->destroyed() ? rect : nullptr;
}

std::vector<RectTransform*> UIScrollContent::scrollItems() const {
  std::vector<RectTransform*> items;
  for (const auto& slot : pool_)
    if (RectTransform* rect = slot.live()) items.push_back(rect);
  return items;
}

bool UIScrollContent::unrestricted() const {
  ScrollRect* scroll = scrollRect();
  return scroll && scroll->movementType == ScrollRect::MovementType::Unrestricted;
}

void UIScrollContent::Awake() {
  ScrollRect* scroll = FindInParents<ScrollRect>(transform());
  scrollRect_ = scroll;
  // Taken before autoFit can shrink the view, as it later serves as the upper limit of the fitted
  // size.
  if (scroll) defaultRect = scroll->gameObject()->rectTransform()->rect();
  for (const auto& child : transform()->children())
    if (child->name() == "ScrollItem") {
      scrollItem_ = child;
      break;
    }
  scrollOnCenter_ = FindInParents<UIScrollOnCenter>(transform());
  RectTransform* content = rectTransform();
  if (RectTransform* item = scrollItem()) {
    item->set_anchorMin(content->anchorMin());
    item->set_anchorMax(content->anchorMax());
  }
  // An anchor at 1 ties the content to the right or top edge, so entries run in the negative
  // direction from there.
  reversX = content->anchorMin().x == 1 ? -1 : 1;
  reversY = content->anchorMin().y == 1 ? -1 : 1;
  checkMin = unrestricted() ? INT_MIN : 0;
}

void UIScrollContent::Initialize(int count) {
  for (engine::Transform* at = transform(); at != nullptr; at = at->parent())
    if (!at->gameObject()->activeSelf()) at->gameObject()->SetActive(true);
  maxCount = count;
  ScrollRect* scroll = scrollRect();
  if (scroll == nullptr || scrollItem() == nullptr) return;
  // The pool size and every line index divide by the pitch.
  if (!(spacing.x > 0 && spacing.y > 0)) {
    engine::Debug::LogError("UIScrollContent " + gameObject()->name() + ": spacing must be positive, not (" +
                            std::to_string(spacing.x) + ", " + std::to_string(spacing.y) + ")");
    return;
  }
  if (pool_.empty()) pool_.push_back({scrollItem_, scrollItem(), scrollItem()->gameObject()});
  // Centre of the first cell. With border.x 10 and pitch 100 it is 60, or -60 when mirrored.
  // border.y is not mirrored, so a top-anchored list takes a negative margin: -10 and pitch 80
  // give -50.
  itemStartPosition = {(border.x + spacing.x * 0.5f) * static_cast<float>(reversX),
                       border.y + spacing.y * 0.5f * static_cast<float>(reversY)};
  scroll->set_content(rectTransform());
  horizontal = scroll->horizontal;
  vertical = scroll->vertical;
  if (!horizontal && !vertical) horizontal = true;
  // Subscribes once however often Initialize is called, and through a reference checked at each
  // event, in case this object is gone by then.
  if (!listening_) {
    listening_ = true;
    engine::Ref<UIScrollContent> self = this;
    scroll->AddValueChangedListener([self](engine::Vector2) {
      if (UIScrollContent* alive = self.get()) alive->UpdatePosition(false, false);
    });
  }
  BuildPool();
  if (onInitialize) onInitialize(scrollItems());
  UpdateContent(true, 0);
  // Places the slots but leaves them inactive without asking onItemChange; a later Reset or
  // Refresh fills them.
  UpdatePosition(true, true);
}

void UIScrollContent::BuildPool() {
  engine::Rect view = scrollRectTransform()->rect();
  // A scrolling axis gets two spare lines, for cells cut by the edges and the line kept before the
  // root: view 450 and pitch 100 give 5 + 2 = 7, against 4 without scrolling.
  auto lines = [](bool scrolls, float size, float pitch) {
    double cells = static_cast<double>(size) / pitch;
    int count = scrolls ? static_cast<int>(std::ceil(cells)) + 2 : static_cast<int>(std::floor(cells));
    return std::max(1, count);
  };
  horizontalCount = lines(horizontal, view.width, spacing.x);
  verticalCount = lines(vertical, view.height, spacing.y);
  RectTransform* item = scrollItem();
  auto total = static_cast<std::size_t>(horizontalCount) * static_cast<std::size_t>(verticalCount);
  while (pool_.size() < total) {
    auto copy = UIObjectCopy::Copy(*item->gameObject(), item->parent());
    RectTransform* rect = copy->rectTransform();
    rect->set_anchorMin(item->anchorMin());
    rect->set_anchorMax(item->anchorMax());
    rect->set_localPosition(item->localPosition());
    rect->set_localScale(item->localScale());
    rect->set_localEulerAngles(item->localEulerAngles());
    pool_.push_back({copy, rect, copy.get()});
  }
}

void UIScrollContent::UpdateContent(bool resetPosition, int dataIndex) {
  if (pool_.empty()) return;  // not initialized
  RectTransform* content = rectTransform();
  int across = horizontal ? CeilDiv(maxCount, verticalCount) : horizontalCount;
  int along = vertical ? CeilDiv(maxCount, horizontalCount) : verticalCount;
  float width = 2 * border.x + spacing.x * static_cast<float>(across);
  float height = spacing.y * static_cast<float>(along) - 2 * border.y;
  content->SetSizeWithCurrentAnchors(0, width);
  content->SetSizeWithCurrentAnchors(1, height);
  RectTransform* view = scrollRectTransform();
  if (autoFit) {
    if (horizontal) view->SetSizeWithCurrentAnchors(0, std::min(defaultRect.width, width));
    if (vertical) view->SetSizeWithCurrentAnchors(1, std::min(defaultRect.height, height));
  }
  if (!resetPosition) return;
  ScrollRect* scroll = scrollRect();
  engine::Rect viewRect = view->rect();
  if (horizontal) {
    int line = (scroll->horizontal ? dataIndex : 0) / verticalCount;
    float x = std::min(spacing.x * static_cast<float>(line) * static_cast<float>(-reversX),
                       std::max(width - viewRect.width, 0.0f));
    content->set_anchoredPosition({x, 0});
  } else {
    int line = (scroll->vertical ? dataIndex : 0) / horizontalCount;
    float y = std::min(spacing.y * static_cast<float>(line) * static_cast<float>(-reversY),
                       std::max(height - viewRect.height, 0.0f));
    content->set_anchoredPosition({0, y});
  }
}

void UIScrollContent::UpdatePosition(bool reset, bool initialize) {
  // Slot 0 is the template: the pool lives while it does.
  ScrollRect* scroll = scrollRect();
  if (scroll == nullptr || pool_.empty() || pool_.front().live() == nullptr) return;
  PlaceSlots(*scroll, reset, initialize);
}

void UIScrollContent::PlaceSlots(const ScrollRect& scroll, bool reset, bool initialize) {
  engine::Vector2 p = rectTransform()->anchoredPosition();
  lastPosition = {p.x, p.y, 0};
  float rx = static_cast<float>(reversX), ry = static_cast<float>(reversY);
  auto lineAt = [this](float value, float pitch) {
    double index = std::floor(static_cast<double>(value) / pitch);
    // Clamped while still a double, because converting one outside the int range is undefined;
    // checkMin then bars negative lines unless movement is unrestricted.
    return std::max(static_cast<int>(std::clamp(index, double(INT_MIN), double(INT_MAX))), checkMin);
  };
  // Half a pitch shifts the switch point: at pitch 100, p.x -250 gives (50 + 250) / 100 = 3, while
  // mirrored p.x 250 gives (-50 + 250) / 100 = 2.
  int hMove = lineAt(spacing.x * rx * 0.5f - p.x * rx, spacing.x);
  int vMove = lineAt(spacing.y * ry * 0.5f - p.y * ry, spacing.y);
  horizontalMoveCount = hMove;
  verticalMoveCount = vMove;
  // Scrolling within the same cell ends here, before any item is touched.
  if (!reset && vMove == rootVerticalIndex && hMove == rootHorizontalIndex) return;
  rootVerticalIndex = vMove;
  rootHorizontalIndex = hMove;
  int across = horizontal ? verticalCount : horizontalCount;
  rootDataIndex = horizontal ? vMove + across * hMove : hMove + across * vMove;

  slots_.clear();
  for (const auto& slot : pool_)
    if (RectTransform* rect = slot.live()) slots_.emplace_back(rect, slot.raw);
  const auto& slots = slots_;
  int total = static_cast<int>(slots.size());
  if (total == 0) return;
  // Starts one line before the root, so root 12 with 3 across starts at 9. The wide type keeps the
  // subtraction from overflowing near INT_MIN.
  int d = static_cast<int>(std::max<long long>(static_cast<long long>(rootDataIndex) - across, checkMin));
  bool show = !initialize;
  bool anyIndex = scroll.movementType == ScrollRect::MovementType::Unrestricted;
  // The cell of d: its line along the scroll direction and its place across
  // it (entries fill each line first), both truncated toward zero; they step
  // with d instead of being divided out for every slot once d is positive,
  // where stepping and truncation agree.
  int line = d / across, place = d % across;
  // An entry keeps its slot while it stays in the window, so scrolling rewrites only the slots
  // that left it. With 21 slots, entry 21 takes over slot 0, and entry -1 gives -1, corrected to
  // 20.
  int slot = d % total;
  if (slot < 0) slot += total;
  for (int step = 0; step < total; ++step) {
    int column = horizontal ? line : place;
    int row = horizontal ? place : line;
    engine::Vector2 target = itemStartPosition + engine::Vector2{spacing.x * static_cast<float>(column) * rx,
                                                                 spacing.y * static_cast<float>(row) * ry};
    auto [item, object] = slots[static_cast<std::size_t>(slot)];
    // A slot already at its target still holds the same entry, so only a reset asks for it again.
    if (reset || !(item->anchoredPosition() == target)) {
      bool visible = false;
      // Without a callback, entries in range are simply shown. A hidden entry also hides the slots
      // handled after it in this pass, without asking for them.
      if (show && (d < maxCount || anyIndex)) visible = onItemChange ? onItemChange(d, slot) : true;
      object->SetActive(visible);
      item->set_anchoredPosition(target);
      show = visible;
    }
    d = d == INT_MAX ? INT_MIN : d + 1;  // as the old int conversion of a wider count wrapped
    if (d > 0 && ++place == across) {
      place = 0;
      ++line;
    } else if (d <= 0) {
      line = d / across;
      place = d % across;
    }
    if (++slot == total) slot = 0;
  }
  if (onRootChange) onRootChange(rootDataIndex);
}

// Jumps to the line of dataIndex; the centring component is told last, when content and slots are
// in place.
void UIScrollContent::Reset(int count, int dataIndex) {
  maxCount = count;
  if (scrollRect() == nullptr || scrollItem() == nullptr) return;
  UpdateContent(true, dataIndex);
  UpdatePosition(true, false);
  if (UIScrollOnCenter* center = scrollOnCenter()) center->Initialize(count, dataIndex);
}

void UIScrollContent::Refresh() { UpdatePosition(true, false); }

// Resizes for the new count but leaves the scroll offset alone, unlike Reset, then fills the slots
// again.
void UIScrollContent::Refresh(int count) {
  maxCount = count;
  if (scrollRect() == nullptr || scrollItem() == nullptr) return;
  UpdateContent(false, 0);
  UpdatePosition(true, false);
}

void UIScrollContent::AddOnValueChange(std::function<void(engine::Vector2)> listener) {
  // Without a scroll view the listener is dropped silently.
  if (ScrollRect* scroll = scrollRect()) scroll->AddValueChangedListener(std::move(listener));
}

}  // namespace qz
