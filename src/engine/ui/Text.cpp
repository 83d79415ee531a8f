/*
 * Feeds a label's text and settings to a TextGenerator and copies the resulting quads into the
 * graphic's mesh. Setters drop the cached preferred size and mark the graphic dirty. A font atlas
 * rebuild marks only the vertices, since glyphs move in the texture but the preferred size stands.
 */
#include "engine/ui/Text.h"

#include "engine/Debug.h"
#include "engine/Texture2D.h"
#include "engine/Transform.h"

namespace engine::ui {
namespace {

std::shared_ptr<Font> DefaultFontOrNone() {
  try {
    return Font::GetDefault();
  } catch (const FontError& error) {
    // Static, so a missing font is logged once for all texts and not on each call of font().
    static bool told = false;
    if (!told) Debug::LogError(std::string("Text: ") + error.what());
    told = true;
    return nullptr;
  }
}

}  // namespace

Text::Text() {
  // Removed again in the destructor, so the listener never outlives the text.
  rebuiltListener_ = Font::AddTextureRebuiltListener([this](Font& rebuilt) {
    if (font().get() == &rebuilt) SetVerticesDirty();
  });
}

Text::~Text() { Font::RemoveTextureRebuiltListener(rebuiltListener_); }

void Text::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  preferredValid_ = false;
  SetAllDirty();
}

std::shared_ptr<Font> Text::font() const { return font_ ? font_ : DefaultFontOrNone(); }

void Text::set_font(std::shared_ptr<Font> font) {
  if (font == font_) return;
  font_ = std::move(font);
  preferredValid_ = false;
  SetAllDirty();
}

std::shared_ptr<Texture2D> Text::mainTexture() const {
  auto used = font();
  return used ? used->texture() : nullptr;
}

TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
  TextGenerationSettings settings = settings_;
  settings.font = font();
  settings.color = color();
  settings.rect = {0, 0, extents.x, extents.y};
  return settings;
}

void Text::OnPopulateMesh(VertexHelper& vh, const Rect& rect) {
  TextGenerationSettings settings = GetGenerationSettings({rect.width, rect.height});
  // GetGenerationSettings puts the box at the origin; the mesh needs the real rectangle with its
  // offset.
  settings.rect = rect;
  if (!settings.font) return;
  // A rebuild of the atlas while the text is laid out moves glyphs laid out
  // before it: lay out once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::uint64_t rebuilds = settings.font->rebuildCount();
    generator_.Populate(text_, settings);
    if (settings.font->rebuildCount() == rebuilds) break;
  }
  const auto& verts = generator_.verts();
  for (std::size_t i = 0; i + 3 < verts.size(); i += 4)
    vh.AddUIVertexQuad(std::span<const UIVertex, 4>(verts.data() + i, 4));
}

void Text::ComputePreferred() const {
  RectTransform* rect = rectTransform();
  float width = rect ? rect->rect().width : 0;
  // The width is part of the cache key because the height of wrapped text depends on it, and a
  // resized rectangle does not clear preferredValid_.
  if (preferredValid_ && width == preferredForWidth_) return;
  TextGenerationSettings settings = GetGenerationSettings({width, 0});
  // A separate generator leaves the layout behind cachedTextGenerator as the last mesh build made
  // it.
  TextGenerator measure;
  preferredWidth_ = measure.GetPreferredWidth(text_, settings);
  preferredHeight_ = measure.GetPreferredHeight(text_, settings);
  preferredForWidth_ = width;
  preferredValid_ = true;
}

float Text::preferredWidth() const {
  ComputePreferred();
  return preferredWidth_;
}

float Text::preferredHeight() const {
  ComputePreferred();
  return preferredHeight_;
}

}  // namespace engine::ui
