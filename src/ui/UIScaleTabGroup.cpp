/*
 * Lays out tabs along one axis and animates two things: a group's own y scale and the gaps its
 * tabs leave for nested groups. Opening a nested group also works on its parent, which records the
 * tab that opens, the one that closes and the size of both lists, then starts its clock. The
 * update turns elapsed time into progress for each running clock; a start time of 0 means that
 * clock is idle. Set the tab count before showing a group, since that call folds it again.
 */
#include "ui/UIScaleTabGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/ScrollRect.h"
#include "ui/UIObjectCopy.h"

namespace qz {

using engine::GameObject;
using engine::RectTransform;

engine::RectTransform* UIScaleTabGroup::rectTransform() const { return gameObject()->rectTransform(); }

RectTransform* UIScaleTabGroup::baseObject() const {
  auto tab = baseObject_.lock();
  return tab && !tab->destroyed() ? tab->rectTransform() : nullptr;
}

// Only the first tab given to an empty group enters the list and sets objectSize; later calls
// replace the template for new copies and leave existing tabs as they are. Null clears the
// template.
void UIScaleTabGroup::set_baseObject(RectTransform* tab) {
  baseObject_ = tab ? std::static_pointer_cast<GameObject>(tab->gameObject()->shared_from_this()) : nullptr;
  if (tab && objects_.empty()) {
    objects_.push_back(baseObject_);
    objectSize = tab->sizeDelta();
  }
}

std::vector<GameObject*> UIScaleTabGroup::objects() const {
  std::vector<GameObject*> tabs;
  for (const auto& tab : objects_)
    if (auto object = tab.lock(); object && !object->destroyed()) tabs.push_back(object.get());
  return tabs;
}

void UIScaleTabGroup::Awake() {
  if (!baseObjectPath.empty() && baseObject() == nullptr)
    if (engine::Transform* tab = transform()->Find(baseObjectPath))
      if (RectTransform* rect = tab->gameObject()->rectTransform()) set_baseObject(rect);
  if (RectTransform* tab = baseObject(); tab && objects_.empty()) set_baseObject(tab);
}

float UIScaleTabGroup::TabSize() const {
  RectTransform* tab = baseObject();
  return tab ? Along(tab->sizeDelta()) : Along(objectSize);
}

std::vector<GameObject*> UIScaleTabGroup::SetTabCount(int count) {
  currentCount = count;
  RectTransform* tab = baseObject();
  // Surplus tabs are switched off, not destroyed: going from 5 tabs to 3 hides tabs 3 and 4, and a
  // later 5 shows them again.
  for (int i = 0; tab && i < std::max(static_cast<int>(objects_.size()), count); ++i) {
    if (i >= static_cast<int>(objects_.size())) {
      auto copy = UIObjectCopy::Copy(*tab->gameObject(), transform());
      copy->transform()->set_localScale({1, 1, 1});
      objects_.push_back(copy);
    }
    if (auto object = objects_[static_cast<std::size_t>(i)].lock()) object->SetActive(i < count);
  }
  showOffsetIndex = hideOffsetIndex = -1;
  showOffsetSize = hideOffsetSize = {};
  UpdateOffset(1);
  // Clearing active before a full step makes the scale 1 - 1 = 0, the folded state.
  active = false;
  UpdateSize(1);
  return objects();
}

void UIScaleTabGroup::UpdateSize(double progress) {
  auto p = static_cast<float>(std::min(progress, 1.0));
  currentScale.y = active ? p : 1 - p;
  transform()->set_localScale(currentScale);
}

void UIScaleTabGroup::UpdateOffset(double progress) {
  auto p = static_cast<float>(std::min(progress, 1.0));
  float show = showOffsetIndex < 0 ? 0 : Along(showOffsetSize);
  float hide = hideOffsetIndex < 0 ? 0 : Along(hideOffsetSize);
  float s = TabSize();
  float pad = Along(padding);
  bool vertical = increaseDirect == Axis::Vertical;
  // The length includes the whole opening list from the first step, so it does not depend on
  // progress.
  rectTransform()->SetSizeWithCurrentAnchors(vertical ? 1 : 0, s * static_cast<float>(currentCount) + show + 2 * pad);
  engine::Vector2 pivot = rectTransform()->pivot();
  float direction = vertical ? (pivot.y != 0 ? -1.0f : 1.0f) : (pivot.x != 0 ? -1.0f : 1.0f);
  std::vector<GameObject*> tabs = objects();
  for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
    float c = 0;
    // Tabs after the opening one move away as p grows, while those after the closing one move
    // back. With s 40, show 100 at tab 0, hide 60 at tab 2 and no padding, tab 3 at p 0.5 lies at
    // 50 + 30 + 120 = 200.
    if (i > showOffsetIndex) c += p * show;
    if (i > hideOffsetIndex) c += (1 - p) * hide;
    float d = pad + c + s * static_cast<float>(i);
    engine::Transform* tab = tabs[static_cast<std::size_t>(i)]->transform();
    tab->set_localPosition(vertical ? engine::Vector3{0, direction * d, 0} : engine::Vector3{direction * d, 0, 0});
    if (i == showOffsetIndex && (scrollRectSize.x != 0 || scrollRectSize.y != 0))
      KeepInView(*tabs[static_cast<std::size_t>(i)]->rectTransform());
  }
}

void UIScaleTabGroup::KeepInView(RectTransform& tab) {
  bool vertical = increaseDirect == Axis::Vertical;
  engine::Vector3 own = transform()->localPosition();
  float v = vertical ? own.y : own.x;
  engine::Vector3 at = tab.localPosition();
  float t = std::abs(vertical ? at.y : at.x);
  float length = Along(scrollRectSize);
  float end = t + Along(objectSize);
  float wanted = v;
  // Moves the group by the least amount that brings the tab into view: with length 300, tab size
  // 40, v 0 and t 400, wanted becomes 440 - 300 = 140.
  if (t < v) {
    wanted = t;
  } else if (end - v > length) {
    wanted = end - length;
  }
  if (wanted == v) return;
  if (vertical) {
    own.y = wanted;
  } else {
    own.x = wanted;
  }
  transform()->set_localPosition(own);
}

UIScaleTabGroup* UIScaleTabGroup::ParentGroup() const {
  for (engine::Transform* at = transform()->parent(); at != nullptr; at = at->parent())
    if (auto* group = at->gameObject()->GetComponent<UIScaleTabGroup>()) return group;
  return nullptr;
}

void UIScaleTabGroup::SetActive(bool unfolded, bool direct) {
  active = unfolded;
  if (direct) {
    UpdateSize(1);
  } else {
    activeStartTime = engine::Time::time();
  }
}

void UIScaleTabGroup::Show(bool direct) {
  UIScaleTabGroup* parent = ParentGroup();
  if (parent == nullptr) {
    SetActive(true, direct);
    return;
  }
  parent->showOffsetIndex = parent->hideOffsetIndex = -1;
  parent->showOffsetSize = parent->hideOffsetSize = {};
  std::vector<GameObject*> tabs = parent->objects();
  for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
    auto* nested = tabs[static_cast<std::size_t>(i)]->GetComponentInChildren<UIScaleTabGroup>(false);
    if (nested == nullptr) continue;
    if (nested == this) {
      parent->showOffsetIndex = i;
      parent->showOffsetSize = rectTransform()->sizeDelta();
      SetActive(true, direct);
    } else if (nested->active) {
      parent->hideOffsetIndex = i;
      parent->hideOffsetSize = nested->rectTransform()->sizeDelta();
      nested->SetActive(false, direct);
    }
  }
  // The slide runs for the parent's duration and the unfolding for this group's, so they end
  // together only when the two are equal.
  parent->offsetStartTime = engine::Time::time();
  parent->scrollRectSize = {};
  // Only the object directly above the parent group is looked at; without a scroll view there the
  // size stays zero and KeepInView is not called.
  if (engine::Transform* outer = parent->transform()->parent())
    if (outer->gameObject()->GetComponent<engine::ui::ScrollRect>() != nullptr) {
      engine::Rect area = outer->gameObject()->rectTransform()->rect();
      parent->scrollRectSize = {area.width, area.height};
    }
  if (direct) {
    parent->offsetStartTime = 0;
    parent->UpdateOffset(1);
  }
}

void UIScaleTabGroup::Update() {
  double now = engine::Time::time();
  if (activeStartTime > 0) {
    UpdateSize((now - activeStartTime) / duration);
    // Cleared after the step, so the last one runs with progress capped at 1 and lands on the end
    // state.
    if (now - activeStartTime >= duration) activeStartTime = 0;
  }
  if (offsetStartTime > 0) {
    UpdateOffset((now - offsetStartTime) / duration);
    if (now - offsetStartTime >= duration) offsetStartTime = 0;
  }
}

}  // namespace qz
