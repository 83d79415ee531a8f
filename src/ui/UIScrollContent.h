#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace engine {
class RectTransform;
namespace ui {
class ScrollRect;
}
}  // namespace engine

namespace qz {

class UIScrollOnCenter;

// Sits on the content of a scroll view and shows a long list through a small
// pool of copies of one template (the direct child "ScrollItem"): as the
// content scrolls, the slots that leave the view move to the other end and
// the script fills them with the entry they now show. The script sees data
// indices and slot indices only; this component owns the geometry (content
// size, the grid in one or two directions, the pool size and the index
// arithmetic). Slot 0 is the template itself.
class UIScrollContent : public engine::Behaviour {
 public:
  using InitializeCallback = std::function<void(const std::vector<engine::RectTransform*>& items)>;
  // Fill slot itemIndex with entry dataIndex; true shows it.
  using ItemChangeCallback = std::function<bool(int dataIndex, int itemIndex)>;
  using RootChangeCallback = std::function<void(int dataIndex)>;

  int maxCount = 0;
  engine::Vector2 spacing{};
  engine::Vector2 border{};
  bool autoFit = false;
  InitializeCallback onInitialize;
  ItemChangeCallback onItemChange;
  RootChangeCallback onRootChange;

  bool horizontal = false;
  int horizontalCount = 1;
  bool vertical = false;
  int verticalCount = 1;
  engine::Vector2 itemStartPosition{};
  engine::Vector3 lastPosition{};
  int rootVerticalIndex = 0;
  int rootHorizontalIndex = 0;
  int rootDataIndex = 0;
  int reversX = 1;
  int reversY = 1;
  int checkMin = 0;
  engine::Rect defaultRect{};

  // Results of the last position computation, shared by every list.
  static inline int horizontalMoveCount = 0;
  static inline int verticalMoveCount = 0;

  void Initialize(int count);
  void Reset(int count, int dataIndex = 0);
  void Refresh();
  void Refresh(int count);
  // Adds a listener to the scroll view's value-changed event (when there is one).
  void AddOnValueChange(std::function<void(engine::Vector2)> listener);

  engine::RectTransform* rectTransform() const;
  engine::ui::ScrollRect* scrollRect() const;
  engine::RectTransform* scrollRectTransform() const;
  engine::RectTransform* scrollItem() const;
  UIScrollOnCenter* scrollOnCenter() const;
  // The pool, slot by slot.
  std::vector<engine::RectTransform*> scrollItems() const;

  void Awake() override;

 private:
  void UpdateContent(bool resetPosition, int dataIndex);
  void UpdatePosition(bool reset, bool initialize);
  void PlaceSlots(const engine::ui::ScrollRect& scroll, bool reset, bool initialize);
  void BuildPool();
  bool unrestricted() const;

  engine::Ref<engine::ui::ScrollRect> scrollRect_;
  engine::Ref<UIScrollOnCenter> scrollOnCenter_;
  std::weak_ptr<engine::GameObject> scrollItem_;
  // A pool slot: its object, and its rectangle while the object lives
  // (checked on the main thread, where objects are destroyed).
  struct Slot {
    std::weak_ptr<engine::GameObject> object;
    engine::RectTransform* rect = nullptr;
    engine::GameObject* raw = nullptr;
    engine::RectTransform* live() const;
  };
  std::vector<Slot> pool_;
  // The live pool, gathered for one pass: each slot's rectangle and object.
  std::vector<std::pair<engine::RectTransform*, engine::GameObject*>> slots_;
  bool listening_ = false;
};


}  // namespace qz
