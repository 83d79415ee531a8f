/*
 * Splits font repair into two steps: the rebuild listener only records the font, and LateUpdate
 * later walks the scene and marks the affected texts dirty. The font is held weakly, so one that
 * has gone by then is skipped.
 */
#include "ui/DynamicFontChecker.h"

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/Font.h"
#include "engine/ui/Text.h"

namespace qz {
namespace {

void RepairBelow(engine::GameObject& object, const engine::ui::Font& font) {
  // Nothing below an inactive object is active in the hierarchy, so the whole branch can be
  // skipped.
  if (!object.activeInHierarchy()) return;
  for (engine::ui::Text* text : object.GetComponents<engine::ui::Text>())
    if (text->isActiveAndEnabled() && text->font().get() == &font) text->SetVerticesDirty();
  for (const auto& child : object.transform()->children()) RepairBelow(*child, font);
}

}  // namespace

DynamicFontChecker::DynamicFontChecker() {
  listener_ = engine::ui::Font::AddTextureRebuiltListener([this](engine::ui::Font& font) {
    isDirty = true;
    dirtyFont = std::static_pointer_cast<engine::ui::Font>(font.weak_from_this().lock());
  });
}

// The listener captures this, so it must not outlive the component.
DynamicFontChecker::~DynamicFontChecker() { engine::ui::Font::RemoveTextureRebuiltListener(listener_); }

void DynamicFontChecker::LateUpdate() {
  if (!isDirty) return;
  isDirty = false;
  if (auto font = dirtyFont.lock())
    for (const auto& root : engine::SceneManager::Roots()) RepairBelow(*root, *font);
  dirtyFont.reset();
}

}  // namespace qz
