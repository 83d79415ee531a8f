#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/EventHandlers.h"
#include "engine/Math.h"

namespace engine {
class GameObject;
class RectTransform;
namespace ui {
class Image;
class ScrollRect;
}  // namespace ui
}  // namespace engine

namespace qz {

class UIScrollContent;

// Snaps the list of a UIScrollContent on the same scroll view to whole pages
// after a drag (a fixed fraction of the way per frame), with a row of page
// dots and previous / next arrows.
class UIScrollOnCenter : public engine::Behaviour,
                         public engine::ui::IBeginDragHandler,
                         public engine::ui::IEndDragHandler {
 public:
  float pageSize = 0;
  float pageCheckOffset = 0;
  int maxPage = 0;
  int currentPage = 0;
  bool lerpToCenter = false;
  engine::Vector2 currentPagePosition{};
  float beginDragPosition = 0;
  float endDragPosition = 0;
  float moveSpeed = 0.2f;
  float stopThreshold = 0.5f;
  float moveRange = 0.5f;
  bool OnePageClosePoint = false;
  engine::Color32 pageColor{255, 255, 255, 255};
  bool isInitPageColor = false;
  // Paths below this object of the dot and arrow holders (scene templates),
  // looked up when it wakes.
  std::string pagePointPath, pageSwitchPath;

  // The object holding the dots (its child "Point" is the first dot) and the
  // one holding the arrows ("Image_Prev", "Image_Next").
  void set_pagePoint(engine::GameObject* holder);
  void set_pageSwitch(engine::GameObject* holder);
  engine::GameObject* pagePoint() const { return pagePoint_.lock().get(); }
  engine::GameObject* pageSwitch() const { return pageSwitch_.lock().get(); }
  std::vector<engine::ui::Image*> image_PagePoints() const;
  engine::GameObject* image_Prev() const { return prev_.lock().get(); }
  engine::GameObject* image_Next() const { return next_.lock().get(); }

  void Initialize(int dataCount, int dataIndex);
  void SetCurrentPage(int page);
  void MoveToNext() { SetCurrentPage(currentPage + 1); }
  void MoveToPrev() { SetCurrentPage(currentPage - 1); }

  void Awake() override;
  void OnBeginDrag(const engine::ui::PointerData& data) override;
  void OnEndDrag(const engine::ui::PointerData& data) override;
  void Update() override;

 private:
  UIScrollContent* scrollContent() const;
  engine::ui::ScrollRect* scrollRect() const;
  engine::RectTransform* content() const;
  void InitPageColor();
  void InitPagePoints();
  void UpdatePagePoints();
  void UpdateArrows();

  std::weak_ptr<engine::GameObject> pagePoint_, pageSwitch_, prev_, next_;
  std::vector<std::weak_ptr<engine::Component>> dots_;
};

}  // namespace qz
