/*
 * Turns a scrolling list into pages: it works out the page count from the list's spacing, picks a
 * page after a drag or a call, and eases the content to it. Initialize has to run first, since it
 * sets the page size and count that the rest relies on. Every page choice goes through
 * SetCurrentPage, which stores the target, updates dots and arrows and raises lerpToCenter. Update
 * then moves the content each frame until it arrives, and a new drag lowers the flag to hand
 * control back to the user.
 */
#include "ui/UIScrollOnCenter.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "ui/UIObjectCopy.h"
#include "ui/UIScrollContent.h"

namespace qz {
namespace {

using engine::GameObject;

// Looks at direct children only and returns the first match. A null parent gives null, which lets
// set_pageSwitch clear both arrows when its holder is null.
std::shared_ptr<GameObject> Child(GameObject* parent, const char* name) {
  if (parent == nullptr) return nullptr;
  for (const auto& child : parent->transform()->children())
    if (child->name() == name) return child;
  return nullptr;
}

engine::Color ToColor(engine::Color32 c) {
  return {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f,
          static_cast<float>(c.a) / 255.0f};
}

}  // namespace

// Only a weak reference is kept, so the holder may die at any time and pagePoint() then returns
// null. The object must already be owned by a shared_ptr, as shared_from_this requires.
void UIScrollOnCenter::set_pagePoint(GameObject* holder) {
  pagePoint_ = holder ? std::static_pointer_cast<GameObject>(holder->shared_from_this()) : nullptr;
}

// The arrows are looked up once, here. Children added or renamed later are not seen until the
// holder is set again.
void UIScrollOnCenter::set_pageSwitch(GameObject* holder) {
  pageSwitch_ = holder ? std::static_pointer_cast<GameObject>(holder->shared_from_this()) : nullptr;
  prev_ = Child(holder, "Image_Prev");
  next_ = Child(holder, "Image_Next");
}

void UIScrollOnCenter::Awake() {
  if (!pagePointPath.empty())
    if (engine::Transform* holder = transform()->Find(pagePointPath)) set_pagePoint(holder->gameObject());
  if (!pageSwitchPath.empty())
    if (engine::Transform* holder = transform()->Find(pageSwitchPath)) set_pageSwitch(holder->gameObject());
}

// Dots that have died are left out, so a position in this result can differ from the position in
// dots_.
std::vector<engine::ui::Image*> UIScrollOnCenter::image_PagePoints() const {
  std::vector<engine::ui::Image*> images;
  for (const auto& dot : dots_)
    if (auto image = dot.lock(); image && !image->destroyed()) images.push_back(static_cast<engine::ui::Image*>(image.get()));
  return images;
}

UIScrollContent* UIScrollOnCenter::scrollContent() const { return gameObject()->GetComponentInChildren<UIScrollContent>(true); }

engine::ui::ScrollRect* UIScrollOnCenter::scrollRect() const { return gameObject()->GetComponent<engine::ui::ScrollRect>(); }

engine::RectTransform* UIScrollOnCenter::content() const {
  engine::ui::ScrollRect* scroll = scrollRect();
  return scroll ? scroll->content() : nullptr;
}

// A page is one spacing.x wide and holds as many rows as fit the height, at least one. With height
// 600 and spacing.y 250, two rows fit, so 5 entries make 3 pages and entry 3 is on page 1. The
// colour is read before SetCurrentPage repaints the dots, and the dots are built once maxPage is
// known.
void UIScrollOnCenter::Initialize(int dataCount, int dataIndex) {
  UIScrollContent* list = scrollContent();
  if (list == nullptr) return;
  pageSize = list->spacing.x;
  pageCheckOffset = list->spacing.x * moveRange * 0.5f;
  int perPage = std::max(1, static_cast<int>(std::floor(gameObject()->rectTransform()->sizeDelta().y / list->spacing.y)));
  maxPage = dataCount / perPage + (dataCount % perPage != 0 ? 1 : 0);
  InitPageColor();
  InitPagePoints();
  SetCurrentPage(dataIndex / perPage);
}

// The upper bound is applied first, so an empty list (maxPage 0) still ends on page 0 and not on
// -1. Later pages lie to the left: page 2 at size 400 gives a target x of -800. Leftover scroll
// inertia is stopped because it would pull against the easing.
void UIScrollOnCenter::SetCurrentPage(int page) {
  page = std::max(0, std::min(page, maxPage - 1));
  currentPage = page;
  currentPagePosition = {-pageSize * static_cast<float>(page), 0};
  UpdatePagePoints();
  UpdateArrows();
  if (engine::ui::ScrollRect* scroll = scrollRect()) scroll->StopMovement();
  lerpToCenter = true;
}

void UIScrollOnCenter::Update() {
  engine::RectTransform* rect = content();
  if (!lerpToCenter || rect == nullptr) return;
  engine::Vector2 position = rect->anchoredPosition();
  // Covers a fixed share of the remaining distance per frame: at 0.2, a gap of 400 becomes 320,
  // then 256. The steps only shrink, so the threshold below is what ends the movement, exactly on
  // the target.
  position = position + (currentPagePosition - position) * moveSpeed;
  if (std::abs(position.x - currentPagePosition.x) <= stopThreshold) {
    position = currentPagePosition;
    if (engine::ui::ScrollRect* scroll = scrollRect()) scroll->StopMovement();
    lerpToCenter = false;
  }
  rect->set_anchoredPosition(position);
}

void UIScrollOnCenter::OnBeginDrag(const engine::ui::PointerData&) {
  lerpToCenter = false;
  if (engine::RectTransform* rect = content()) beginDragPosition = rect->anchoredPosition().x;
}

void UIScrollOnCenter::OnEndDrag(const engine::ui::PointerData&) {
  engine::RectTransform* rect = content();
  if (rect == nullptr || pageSize == 0) return;
  float e = rect->anchoredPosition().x;
  // The offset favours the drag direction. With size 400 and offset 100, a drag from 0 to -120
  // becomes -220, or 0.55 pages, and turns to page 1; a drag to -90 gives 0.475 and falls back to
  // page 0.
  if (e < beginDragPosition) e -= pageCheckOffset;
  if (e > beginDragPosition) e += pageCheckOffset;
  endDragPosition = e;
  // Without the upper bound, pulling the first page far to the right would turn into a positive
  // page number through std::abs below.
  e = std::clamp(e, -rect->sizeDelta().x, 0.0f);
  SetCurrentPage(static_cast<int>(std::nearbyint(std::abs(e) / pageSize)));
}

// Read once only, because UpdatePagePoints later paints the same dot grey whenever its page is not
// the current one.
void UIScrollOnCenter::InitPageColor() {
  if (isInitPageColor || pagePoint() == nullptr) return;
  isInitPageColor = true;
  if (auto point = Child(pagePoint(), "Point"))
    if (auto* image = point->GetComponent<engine::ui::Image>()) pageColor = engine::ui::Graphic::ToColor32(image->color());
}

void UIScrollOnCenter::InitPagePoints() {
  GameObject* holder = pagePoint();
  if (holder == nullptr) return;
  if (dots_.empty())
    if (auto point = Child(holder, "Point"))
      if (auto* image = point->GetComponent<engine::ui::Image>()) dots_.push_back(point->SharedComponent(image));
  std::vector<engine::ui::Image*> images = image_PagePoints();
  if (images.empty()) return;
  // The row only grows: with 3 live dots and 5 pages, two copies are added. Surplus dots stay for
  // reuse and are hidden by UpdatePagePoints.
  for (auto count = static_cast<int>(images.size()); count < maxPage; ++count) {
    auto copy = UIObjectCopy::Copy(*images.front()->gameObject(), holder->transform());
    copy->transform()->set_localScale({1, 1, 1});
    if (auto* image = copy->GetComponent<engine::ui::Image>()) dots_.push_back(copy->SharedComponent(image));
  }
}

void UIScrollOnCenter::UpdatePagePoints() {
  GameObject* holder = pagePoint();
  if (holder == nullptr) return;
  if (OnePageClosePoint && maxPage <= 1) {
    holder->SetActive(false);
    return;
  }
  holder->SetActive(true);
  std::vector<engine::ui::Image*> images = image_PagePoints();
  for (int k = 0; k < static_cast<int>(images.size()); ++k) {
    images[static_cast<std::size_t>(k)]->gameObject()->SetActive(k < maxPage);
    images[static_cast<std::size_t>(k)]->set_color(k == currentPage ? ToColor(pageColor) : ToColor({140, 140, 140, 255}));
  }
}

// With one page or none, both conditions fail and both arrows are hidden.
void UIScrollOnCenter::UpdateArrows() {
  if (GameObject* prev = image_Prev()) prev->SetActive(currentPage > 0);
  if (GameObject* next = image_Next()) next->SetActive(currentPage < maxPage - 1);
}

}  // namespace qz
