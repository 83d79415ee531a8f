#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/ui/Font.h"
#include "engine/ui/LayoutInterfaces.h"
#include "engine/ui/TextMarkup.h"
#include "engine/ui/UIVertex.h"

namespace engine::ui {

enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

struct TextGenerationSettings {
  std::shared_ptr<Font> font;
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1;
  bool richText = true;
  TextAnchor textAnchor = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  bool resizeTextForBestFit = false;
  int resizeTextMinSize = 10;
  int resizeTextMaxSize = 40;
  Color color{1, 1, 1, 1};
  Rect rect;  // the box the text is laid out in, in its graphic's local space
};

// Where a laid-out character's pen stands: x at the pen, y at the top of its
// line, and how far it advances.
struct UICharInfo {
  Vector2 cursorPos;
  float charWidth = 0;
};

// One laid-out line: the index of its first character (of the text as given,
// mark-up included), its height and the y of its top.
struct UILineInfo {
  int startCharIdx = 0;
  float height = 0;
  float topY = 0;
};

// Lays a text out in a box and builds its vertices: four per character of
// the text as given, in text order, mark-up included, each four in the order
// top-left, top-right, bottom-right, bottom-left. Mark-up, blanks, line
// breaks and characters without a glyph give zero-size quads at the pen; a
// quad tag's first character gives a square of the tag's size standing on
// the baseline (transparent; widgets put their picture there); characters
// cut off by vertical truncation give no vertices. Lines break at blanks, at
// line breaks and between CJK characters (not before closing or after opening
// punctuation); a word wider than the box breaks between its characters.
class TextGenerator {
 public:
  // Builds vertices and lines; false when there is no font.
  bool Populate(std::string_view text, const TextGenerationSettings& settings);

  const std::vector<UIVertex>& verts() const { return verts_; }
  const std::vector<UILineInfo>& lines() const { return lines_; }
  // One per character that got vertices.
  const std::vector<UICharInfo>& characters() const { return characters_; }
  int characterCount() const { return characterCount_; }
  // Characters that got vertices (the rest were cut off).
  int characterCountVisible() const { return static_cast<int>(verts_.size() / 4); }
  int fontSizeUsedForBestFit() const { return fontSizeUsed_; }
  // The widest line without wrapping, and the height with wrapping at the
  // settings' width, as the layout asks for them.
  float GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings);
  float GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings);

 private:
  struct Placed;
  struct Layout;
  Layout Arrange(const std::vector<MarkedCharacter>& chars, const TextGenerationSettings& settings, int size);
  void Emit(const Layout& layout, const std::vector<MarkedCharacter>& chars, const TextGenerationSettings& settings);

  std::vector<UIVertex> verts_;
  std::vector<UILineInfo> lines_;
  std::vector<UICharInfo> characters_;
  int characterCount_ = 0;
  int fontSizeUsed_ = 0;
};

}  // namespace engine::ui
