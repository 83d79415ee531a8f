/*
 * Clones a UI object tree property by property. Copy creates the object, copies its transform,
 * looks up each live component in a shared table of copiers, recurses into the children and sets
 * the active flag last. A copier adds the component to the new object and fills it from the
 * source. The table starts with four engine widgets, and Add extends it or replaces an entry.
 */
#include "ui/UIObjectCopy.h"

#include <map>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"

namespace qz {
namespace {

using engine::GameObject;
using engine::Transform;

// The part common to the three graphic widgets; each of their copiers calls this first and then
// copies its own fields.
void CopyGraphic(const engine::ui::Graphic& source, engine::ui::Graphic& target) {
  target.set_color(source.color());
  target.set_raycastTarget(source.raycastTarget());
  target.set_maskable(source.maskable());
  target.set_material(source.material());
  target.set_enabled(source.enabled());
}

// Built on first use, so a registration made during static initialisation of another source file
// already finds the built-in entries.
std::map<std::type_index, UIObjectCopy::Copier>& Copiers() {
  static std::map<std::type_index, UIObjectCopy::Copier> copiers = [] {
    std::map<std::type_index, UIObjectCopy::Copier> builtIn;
    auto add = [&builtIn]<class T>(std::function<void(const T&, T&)> copy) {
      // The static_cast is valid because Copy finds this entry only for a component whose exact
      // type is T.
      builtIn[typeid(T)] = [copy](const engine::Component& source, GameObject& target) {
        copy(static_cast<const T&>(source), *target.AddComponent<T>());
      };
    };
    add(std::function([](const engine::ui::Image& source, engine::ui::Image& target) {
      CopyGraphic(source, target);
      target.set_sprite(source.sprite());
      target.set_type(source.type());
      target.set_fillAmount(source.fillAmount());
      target.set_preserveAspect(source.preserveAspect());
    }));
    add(std::function([](const engine::ui::RawImage& source, engine::ui::RawImage& target) {
      CopyGraphic(source, target);
      target.set_texture(source.texture());
      target.set_uvRect(source.uvRect());
    }));
    add(std::function([](const engine::ui::Text& source, engine::ui::Text& target) {
      CopyGraphic(source, target);
      target.set_font(source.font());
      target.set_fontSize(source.fontSize());
      target.set_fontStyle(source.fontStyle());
      target.set_alignment(source.alignment());
      target.set_text(source.text());
    }));
    add(std::function([](const engine::ui::LayoutElement& source, engine::ui::LayoutElement& target) {
      target.settings = source.settings;
    }));
    return builtIn;
  }();
  return copiers;
}

void CopyTransform(const Transform& source, Transform& target) {
  const auto* sourceRect = dynamic_cast<const engine::RectTransform*>(&source);
  auto* targetRect = dynamic_cast<engine::RectTransform*>(&target);
  // Anchors, pivot and size exist only on rect transforms; for other pairs just the position,
  // scale and rotation below are copied.
  if (sourceRect && targetRect) {
    targetRect->set_anchorMin(sourceRect->anchorMin());
    targetRect->set_anchorMax(sourceRect->anchorMax());
    targetRect->set_pivot(sourceRect->pivot());
    targetRect->set_sizeDelta(sourceRect->sizeDelta());
  }
  target.set_localPosition(source.localPosition());
  target.set_localScale(source.localScale());
  target.set_localEulerAngles(source.localEulerAngles());
}

}  // namespace

std::shared_ptr<GameObject> UIObjectCopy::Copy(const GameObject& source, Transform* parent) {
  // The copy is asked for the same kind of transform as the source, so that CopyTransform can
  // carry over the rect values.
  bool rect = source.rectTransform() != nullptr;
  auto copy = GameObject::Create(source.name(), parent, rect);
  copy->set_layer(source.layer());
  CopyTransform(*source.transform(), *copy->transform());
  for (const auto& component : source.components()) {
    if (component->destroyed()) continue;
    const engine::Component& typed = *component;
    // The lookup uses the exact runtime type. A class derived from Image does not match the Image
    // entry and is left out unless it has a copier of its own.
    auto found = Copiers().find(typeid(typed));
    if (found != Copiers().end()) found->second(typed, *copy);
  }
  // Children are copied in index order and each is added last, so the sibling order is kept. The
  // returned pointers are dropped here, which leaves the children's lifetime to the hierarchy.
  for (int i = 0; i < source.transform()->childCount(); ++i)
    Copy(*source.transform()->GetChild(i)->gameObject(), copy->transform());
  // Set only after the components and children are in place, so the flag applies to the finished
  // object.
  copy->SetActive(source.activeSelf());
  return copy;
}

void UIObjectCopy::Add(std::type_index type, Copier copier) { Copiers()[type] = std::move(copier); }

}  // namespace qz
