#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {
class GameObject;
class RectTransform;
}  // namespace engine

namespace qz {

// An accordion: a group lays out copies of one tab template in a column (or
// a row); a tab may hold a nested group, its sub-list. Showing a nested group
// unfolds it (its scale along y grows from 0 to 1) while the tabs after it
// slide apart and the open sibling folds; a surrounding scroll view follows
// so that the opened tab stays in view.
class UIScaleTabGroup : public engine::Behaviour {
 public:
  enum class Axis { Horizontal = 0, Vertical = 1 };

  Axis increaseDirect = Axis::Vertical;
  float duration = 0.5f;
  engine::Vector2 padding{};
  engine::Vector2 objectSize{};
  int currentCount = 0;
  bool active = false;
  double activeStartTime = 0;
  engine::Vector3 currentScale{1, 1, 1};
  double offsetStartTime = 0;
  int showOffsetIndex = -1;
  engine::Vector2 showOffsetSize{};
  int hideOffsetIndex = -1;
  engine::Vector2 hideOffsetSize{};
  engine::Vector2 scrollRectSize{};
  // Path below this object of the tab template (scene templates), looked up when it wakes.
  std::string baseObjectPath;

  engine::RectTransform* baseObject() const;
  // The tab template; it becomes tab 0.
  void set_baseObject(engine::RectTransform* tab);
  engine::RectTransform* rectTransform() const;
  std::vector<engine::GameObject*> objects() const;

  // Makes count tabs active (creating missing ones) and lays them out; the
  // group itself is folded until shown. Returns every tab.
  std::vector<engine::GameObject*> SetTabCount(int count);
  void Show() { Show(false); }
  void ShowDirect() { Show(true); }
  void SetActive(bool unfolded, bool direct);
  void UpdateSize(double progress);
  void UpdateOffset(double progress);

  void Awake() override;
  void Update() override;

 private:
  void Show(bool direct);
  UIScaleTabGroup* ParentGroup() const;
  float Along(engine::Vector2 v) const { return increaseDirect == Axis::Vertical ? v.y : v.x; }
  float TabSize() const;
  void KeepInView(engine::RectTransform& tab);

  std::weak_ptr<engine::GameObject> baseObject_;
  std::vector<std::weak_ptr<engine::GameObject>> objects_;
};

}  // namespace qz
