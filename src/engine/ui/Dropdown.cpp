/*
 * Keeps a dropdown's value and caption in step and builds its option list from fresh objects each
 * time it opens. Show puts a full-canvas blocker and then the list under the root canvas; each
 * row, like the blocker, carries a DropdownItem that reports taps back. A row tap goes through
 * OnSelectItem, which closes the list and then sets the value, refreshing the caption and calling
 * the listeners. The list and blocker are held by weak references, so the hierarchy decides how
 * long they live.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIGeometry.h"

namespace engine::ui {
namespace {

// An object can be marked destroyed while something still holds it, so a successful lock alone
// does not prove it is usable.
GameObject* LiveObject(const std::weak_ptr<GameObject>& weak) {
  auto locked = weak.lock();
  return locked && !locked->destroyed() ? locked.get() : nullptr;
}

void Place(RectTransform& rect, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 position, Vector2 size) {
  rect.set_anchorMin(anchorMin);
  rect.set_anchorMax(anchorMax);
  rect.set_pivot(pivot);
  rect.set_anchoredPosition(position);
  rect.set_sizeDelta(size);
}

// An item of an open list, or its blocker (index -1): tells the dropdown it was tapped.
class DropdownItem : public Behaviour, public IPointerClickHandler {
 public:
  Ref<Dropdown> owner;
  int index = -1;
  void OnPointerClick(const PointerData&) override {
    Dropdown* dropdown = owner.get();
    // The dropdown may be gone before its list is, in which case the tap is ignored.
    if (dropdown == nullptr) return;
    if (index < 0)
      dropdown->Hide();
    else
      dropdown->OnSelectItem(index);
  }
};

}  // namespace

Text* Dropdown::captionText() const { return caption_.get(); }
void Dropdown::set_captionText(Text* text) {
  caption_ = text;
  RefreshShownValue();
}
Image* Dropdown::captionImage() const { return captionImage_.get(); }
void Dropdown::set_captionImage(Image* image) {
  captionImage_ = image;
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const auto& text : texts) options.push_back({text, nullptr});
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options.clear();
  // Reset directly rather than through Set, so listeners are not told.
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  // With no options, value 0 fails the range test, which leaves the caption empty and its image
  // disabled.
  const OptionData* shown = value_ >= 0 && value_ < static_cast<int>(options.size())
                                ? &options[static_cast<std::size_t>(value_)]
                                : nullptr;
  if (Text* caption = captionText()) caption->set_text(shown ? shown->text : "");
  if (Image* image = captionImage()) {
    image->set_sprite(shown ? shown->image : nullptr);
    image->set_enabled(shown && shown->image);
  }
}

void Dropdown::Set(int value, bool notify) {
  int count = static_cast<int>(options.size());
  // With three options, 7 becomes 2 and -1 becomes 0. The empty case is separate because
  // std::clamp needs its lower bound not to exceed the upper one.
  int next = count == 0 ? 0 : std::clamp(value, 0, count - 1);
  if (next == value_) return;
  value_ = next;
  RefreshShownValue();
  if (!notify) return;
  // Iterates over a copy, so a listener may add or clear listeners. Each call reads value_ afresh,
  // so if one listener changes the value, those after it receive the new one.
  auto listeners = onValueChanged_;
  for (auto& listener : listeners) FrameLoop::Guarded([&] { listener(value_); }, "dropdown listener");
}

GameObject* Dropdown::list() const { return LiveObject(list_); }
bool Dropdown::IsExpanded() const { return list() != nullptr; }

void Dropdown::Show() {
  if (!isActiveAndEnabled() || !IsInteractable() || IsExpanded()) return;
  Canvas* root = nullptr;
  // The walk goes on to the top, so the outermost active canvas wins over nested ones.
  for (Transform* t = transform(); t; t = t->parent())
    if (auto* canvas = t->gameObject()->GetComponent<Canvas>(); canvas && canvas->isActiveAndEnabled()) root = canvas;
  if (root == nullptr) return;
  Transform* canvasTransform = root->transform();
  float scale = root->scaleFactor() > 0 ? root->scaleFactor() : 1;
  Rect own = PlacementOf(*transform()).CanvasBounds();
  Rect canvasRect = PlacementOf(*canvasTransform).CanvasBounds();
  // Converts bounds to canvas units measured from the canvas's bottom-left corner. With scale 2,
  // an own.x of 300 and a canvas x of 100 give 100.
  Vector2 bottomLeft{(own.x - canvasRect.x) / scale, (own.y - canvasRect.y) / scale};
  float width = own.width / scale;
  float rowHeight = itemHeight > 0 ? itemHeight : own.height / scale;
  Dropdown* owner = this;

  // Created before the list so that the list, as the later sibling, is hit first. The transparent
  // Image is there because raycasts only find graphics.
  auto blocker = GameObject::Create("Blocker", canvasTransform, true);
  Place(*blocker->rectTransform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  blocker->AddComponent<Image>()->set_color({0, 0, 0, 0});
  blocker->AddComponent<DropdownItem>()->owner = owner;
  blocker_ = blocker;

  auto listObject = GameObject::Create("Dropdown List", canvasTransform, true);
  float listHeight = rowHeight * static_cast<float>(options.size());
  // The pivot is the list's top-left corner, so it hangs down from the dropdown's bottom edge.
  // Four rows of 30 make it 120 high.
  Place(*listObject->rectTransform(), {0, 0}, {0, 0}, {0, 1}, bottomLeft, {width, listHeight});
  listObject->AddComponent<Image>();
  int fontSize = itemFontSize > 0 ? itemFontSize : (captionText() ? captionText()->fontSize() : 14);
  for (std::size_t i = 0; i < options.size(); ++i) {
    auto item = GameObject::Create("Item " + std::to_string(i) + ": " + options[i].text, listObject->transform(), true);
    // Rows stretch across the list and stack from its top: with a height of 30, row 2 sits at -60.
    Place(*item->rectTransform(), {0, 1}, {1, 1}, {0.5f, 1}, {0, -rowHeight * static_cast<float>(i)}, {0, rowHeight});
    auto* background = item->AddComponent<Image>();
    background->set_color(static_cast<int>(i) == value_ ? Color{0.8f, 0.8f, 0.8f, 1} : Color{1, 1, 1, 1});
    auto* clicks = item->AddComponent<DropdownItem>();
    clicks->owner = owner;
    clicks->index = static_cast<int>(i);
    float textLeft = 10;
    if (options[i].image) {
      auto picture = GameObject::Create("Item Image", item->transform(), true);
      Place(*picture->rectTransform(), {0, 0}, {0, 1}, {0, 0.5f}, {4, 0}, {rowHeight - 8, -8});
      auto* image = picture->AddComponent<Image>();
      image->set_sprite(options[i].image);
      image->set_preserveAspect(true);
      image->set_raycastTarget(false);
      textLeft += rowHeight;
    }
    auto label = GameObject::Create("Item Label", item->transform(), true);
    // Keeps 10 units free on the right. Without a picture the label starts at 10 and is 20
    // narrower than the row; with one and a row height of 30, it starts at 40 and is 50 narrower.
    Place(*label->rectTransform(), {0, 0}, {1, 1}, {0, 0.5f}, {textLeft, 0}, {-textLeft - 10, 0});
    auto* text = label->AddComponent<Text>();
    text->set_raycastTarget(false);
    text->set_color({0.2f, 0.2f, 0.2f, 1});
    text->set_fontSize(fontSize);
    text->set_alignment(TextAnchor::MiddleLeft);
    text->set_text(options[i].text);
  }
  list_ = listObject;
}

void Dropdown::Hide() {
  if (GameObject* open = list()) Object::Destroy(open);
  if (GameObject* blocker = LiveObject(blocker_)) Object::Destroy(blocker);
  // Dropping the references makes IsExpanded false at once, and a repeated Hide finds nothing to
  // destroy.
  list_.reset();
  blocker_.reset();
}

void Dropdown::OnSelectItem(int index) {
  // Closing first means listeners already see a closed list and may open it again.
  Hide();
  set_value(index);
}

void Dropdown::OnPointerClick(const PointerData& data) {
  // A click without data is accepted as a left click.
  if (data && data->button != InputButton::Left) return;
  Show();
}

void Dropdown::OnSubmit(const BaseData&) { Show(); }
void Dropdown::OnCancel(const BaseData&) { Hide(); }

void Dropdown::OnDisable() {
  Selectable::OnDisable();
  // The list hangs under the root canvas, not under this object, so it would stay open if it were
  // not closed here.
  Hide();
}

void Dropdown::OnDestroy() { Hide(); }

}  // namespace engine::ui
