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

template <class T>
std::weak_ptr<engine::Component> WeakComponent(T* component) {
  if (component == nullptr) return {};
  return component->gameObject()->SharedComponent(component);
}

int CeilDiv(int a, int b) { return b == 0 ? 0 : static_cast<int>(std::ceil(static_cast<double>(a) / b)); }

}  // namespace

RectTransform* UIScrollContent::rectTransform() const { return gameObject()->rectTransform(); }

ScrollRect* UIScrollContent::scrollRect() const {
  auto scroll = scrollRect_.lock();
  return scroll && !scroll->destroyed() ? static_cast<ScrollRect*>(scroll.get()) : nullptr;
}

RectTransform* UIScrollContent::scrollRectTransform() const {
  ScrollRect* scroll = scrollRect();
  return scroll ? scroll->gameObject()->rectTransform() : nullptr;
}

RectTransform* UIScrollContent::scrollItem() const {
  auto item = scrollItem_.lock();
  return item && !item->destroyed() ? item->rectTransform() : nullptr;
}

UIScrollOnCenter* UIScrollContent::scrollOnCenter() const {
  auto center = scrollOnCenter_.lock();
  return center && !center->destroyed() ? static_cast<UIScrollOnCenter*>(center.get()) : nullptr;
}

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
  scrollRect_ = WeakComponent(scroll);
  if (scroll) defaultRect = scroll->gameObject()->rectTransform()->rect();
  for (const auto& child : transform()->children())
    if (child->name() == "ScrollItem") {
      scrollItem_ = child;
      break;
    }
  scrollOnCenter_ = WeakComponent(FindInParents<UIScrollOnCenter>(transform()));
  RectTransform* content = rectTransform();
  if (RectTransform* item = scrollItem()) {
    item->set_anchorMin(content->anchorMin());
    item->set_anchorMax(content->anchorMax());
  }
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
  itemStartPosition = {(border.x + spacing.x * 0.5f) * static_cast<float>(reversX),
                       border.y + spacing.y * 0.5f * static_cast<float>(reversY)};
  scroll->set_content(rectTransform());
  horizontal = scroll->horizontal;
  vertical = scroll->vertical;
  if (!horizontal && !vertical) horizontal = true;
  if (!listening_) {
    listening_ = true;
    std::weak_ptr<engine::Component> self = gameObject()->SharedComponent(this);
    scroll->AddValueChangedListener([self](engine::Vector2) {
      if (auto alive = self.lock(); alive && !alive->destroyed())
        static_cast<UIScrollContent*>(alive.get())->UpdatePosition(false, false);
    });
  }
  BuildPool();
  if (onInitialize) onInitialize(scrollItems());
  UpdateContent(true, 0);
  UpdatePosition(true, true);
}

void UIScrollContent::BuildPool() {
  engine::Rect view = scrollRectTransform()->rect();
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
  if (scrollRect() == nullptr || scrollItem() == nullptr || pool_.empty()) return;
  engine::Vector2 p = rectTransform()->anchoredPosition();
  lastPosition = {p.x, p.y, 0};
  float rx = static_cast<float>(reversX), ry = static_cast<float>(reversY);
  auto line = [this](float value, float pitch) {
    double index = std::floor(static_cast<double>(value) / pitch);
    return std::max(static_cast<int>(std::clamp(index, double(INT_MIN), double(INT_MAX))), checkMin);
  };
  int hMove = line(spacing.x * rx * 0.5f - p.x * rx, spacing.x);
  int vMove = line(spacing.y * ry * 0.5f - p.y * ry, spacing.y);
  horizontalMoveCount = hMove;
  verticalMoveCount = vMove;
  if (!reset && vMove == rootVerticalIndex && hMove == rootHorizontalIndex) return;
  rootVerticalIndex = vMove;
  rootHorizontalIndex = hMove;
  int across = horizontal ? verticalCount : horizontalCount;
  rootDataIndex = horizontal ? vMove + across * hMove : hMove + across * vMove;

  slots_.clear();
  for (const auto& slot : pool_)
    if (RectTransform* rect = slot.live()) slots_.push_back(rect);
  const std::vector<RectTransform*>& slots = slots_;
  int total = static_cast<int>(slots.size());
  if (total == 0) return;
  long long first = std::max<long long>(static_cast<long long>(rootDataIndex) - across, checkMin);
  bool show = !initialize;
  bool anyIndex = unrestricted();
  for (int step = 0; step < total; ++step) {
    int d = static_cast<int>(first + step);
    int column = horizontal ? d / verticalCount : d % horizontalCount;
    int row = horizontal ? d % verticalCount : d / horizontalCount;
    engine::Vector2 target = itemStartPosition + engine::Vector2{spacing.x * static_cast<float>(column) * rx,
                                                                 spacing.y * static_cast<float>(row) * ry};
    int slot = d % total;
    if (slot < 0) slot += total;
    RectTransform* item = slots[static_cast<std::size_t>(slot)];
    if (!reset && item->anchoredPosition() == target) continue;
    bool visible = false;
    if (show && (d < maxCount || anyIndex)) visible = onItemChange ? onItemChange(d, slot) : true;
    item->gameObject()->SetActive(visible);
    item->set_anchoredPosition(target);
    show = visible;
  }
  if (onRootChange) onRootChange(rootDataIndex);
}

void UIScrollContent::Reset(int count, int dataIndex) {
  maxCount = count;
  if (scrollRect() == nullptr || scrollItem() == nullptr) return;
  UpdateContent(true, dataIndex);
  UpdatePosition(true, false);
  if (UIScrollOnCenter* center = scrollOnCenter()) center->Initialize(count, dataIndex);
}

void UIScrollContent::Refresh() { UpdatePosition(true, false); }

void UIScrollContent::Refresh(int count) {
  maxCount = count;
  if (scrollRect() == nullptr || scrollItem() == nullptr) return;
  UpdateContent(false, 0);
  UpdatePosition(true, false);
}

void UIScrollContent::AddOnValueChange(std::function<void(engine::Vector2)> listener) {
  if (ScrollRect* scroll = scrollRect()) scroll->AddValueChangedListener(std::move(listener));
}

}  // namespace qz
