/*
 * Builds the caret mesh from the field's caret and anchor and the text's generated layout. A field
 * that is gone or not focused yields an empty mesh, which is how the caret disappears once editing
 * ends and the graphic is marked dirty.
 */
#include "engine/ui/InputFieldCaret.h"

#include <algorithm>
#include <array>

#include "engine/GameObject.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace engine::ui {
namespace {

void AddRect(VertexHelper& vh, float x0, float y0, float x1, float y1, Color32 color) {
  std::array<UIVertex, 4> quad = {UIVertex{{x0, y1, 0}, color, {}, {}}, UIVertex{{x1, y1, 0}, color, {}, {}},
                                  UIVertex{{x1, y0, 0}, color, {}, {}}, UIVertex{{x0, y0, 0}, color, {}, {}}};
  vh.AddUIVertexQuad(quad);
}

}  // namespace

// Only a weak reference is kept, so the caret does not keep its field alive.
void InputFieldCaret::set_field(InputField* field) {
  field_.reset();
  if (field && field->gameObject()) field_ = field->gameObject()->SharedComponent(field);
  SetVerticesDirty();
}

void InputFieldCaret::OnPopulateMesh(VertexHelper& vh, const Rect& rect) {
  auto owner = field_.lock();
  auto* field = static_cast<InputField*>(owner.get());
  if (field == nullptr || field->destroyed() || !field->isFocused()) return;
  Text* text = field->textComponent();
  if (text == nullptr) return;
  const TextGenerator& layout = text->cachedTextGenerator();
  const auto& characters = layout.characters();
  const auto& lines = layout.lines();
  float lineHeight = lines.empty() ? static_cast<float>(text->fontSize()) : lines.front().height;
  // The pen before character i; after the last one, its end.
  auto penAt = [&](int i) -> Vector2 {
    if (characters.empty()) {
      // Without characters the alignment places the caret: columns 0, 1 and 2 give the left edge,
      // middle and right edge, at the rectangle's top.
      int column = static_cast<int>(text->alignment()) % 3;
      return {rect.xMin() + rect.width * 0.5f * static_cast<float>(column), rect.yMax()};
    }
    if (i < static_cast<int>(characters.size())) return characters[static_cast<std::size_t>(i)].cursorPos;
    const UICharInfo& last = characters.back();
    return {last.cursorPos.x + last.charWidth, last.cursorPos.y};
  };
  int caret = field->caretPosition(), anchor = field->selectionAnchorPosition();
  if (anchor != caret) {
    Vector2 from = penAt(std::min(anchor, caret)), to = penAt(std::max(anchor, caret));
    // cursorPos is the line's top, so rectangles extend downwards by lineHeight. The band is added
    // before the bar, which therefore lies over it.
    if (from.y == to.y) AddRect(vh, from.x, from.y - lineHeight, to.x, from.y, ToColor32(selectionColor));
  }
  Vector2 at = penAt(caret);
  AddRect(vh, at.x, at.y - lineHeight, at.x + caretWidth, at.y, ToColor32(color()));
}

}  // namespace engine::ui
