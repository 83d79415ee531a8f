/*
 * Turns a text and its settings into one quad per character kept. Populate parses the markup,
 * searches for a font size when best fit is on, then runs Arrange and Emit. Arrange shapes runs,
 * breaks and stacks lines from a pen at 0, and tells whether the result fits. Emit moves that
 * layout into the box by the anchor and fills the output arrays. The preferred-size methods run
 * Arrange alone, so the output of the last Populate stays as it was.
 */
#include "engine/ui/TextGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/ui/Graphic.h"

namespace engine::ui {
namespace {

// Blanks allow a break after them, never start a new line by overflowing, and add no width at a
// line's end.
bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }
bool IsLineBreak(char32_t c) { return c == '\n'; }

// Characters between which a line may break without a blank: ideographs,
// kana, hangul, full-width forms and CJK punctuation.
bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Punctuation that never starts a line, and that never ends one.
bool NoBreakBefore(char32_t c) {
  static constexpr std::u32string_view closing =
      U"!%),.:;?]}¢°’”‰′″℃、。〉》」』】〕〗〙〛！％），．：；？］｝～｡｣､ー・ヽヾゝゞ々";
  return closing.find(c) != std::u32string_view::npos;
}
bool NoBreakAfter(char32_t c) {
  static constexpr std::u32string_view opening = U"$([{£¥‘“〈《「『【〔〖〘〚＄（［｛｢￡￥";
  return opening.find(c) != std::u32string_view::npos;
}

FontStyle StyleOf(const MarkedCharacter& c, FontStyle base) {
  bool bold = c.bold || base == FontStyle::Bold || base == FontStyle::BoldAndItalic;
  bool italic = c.italic || base == FontStyle::Italic || base == FontStyle::BoldAndItalic;
  return bold ? (italic ? FontStyle::BoldAndItalic : FontStyle::Bold) : (italic ? FontStyle::Italic : FontStyle::Normal);
}

// Characters that go to the font for shaping. Tags, inline quads and line ends split the runs
// around them.
bool Plain(const MarkedCharacter& c) { return !c.markup && c.quadSize <= 0 && !IsLineBreak(c.code) && c.code != '\r'; }

Color32 Multiply(Color32 a, Color32 b) {
  // Adding 127 rounds to the nearest: 128 * 127 / 255 is 63.7 and gives 64. A factor of 255 leaves
  // the other channel unchanged.
  auto m = [](unsigned char x, unsigned char y) { return static_cast<unsigned char>((x * y + 127) / 255); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

}  // namespace

// One entry per parsed character, tags included, with x measured from the start of its line.
struct TextGenerator::Placed {
  float x = 0;
  float advance = 0;
  std::uint32_t glyph = 0;
  bool hasGlyph = false;
  float xOffset = 0, yOffset = 0;
  int size = 0;
  FontStyle style = FontStyle::Normal;
};

// Lines are half-open ranges of character indexes that follow each other without gaps; a line
// break belongs to the line it ends.
struct TextGenerator::Layout {
  struct Line {
    std::size_t start = 0, end = 0;
    float width = 0;
    float ascent = 0, natural = 0, height = 0;
    float top = 0;  // from the top of the block, downwards negative
  };
  std::vector<Placed> placed;
  std::vector<Line> lines;
  std::size_t cut = 0;  // characters that get vertices
  float width = 0, height = 0;
  bool fits = true;
};

TextGenerator::Layout TextGenerator::Arrange(const std::vector<MarkedCharacter>& chars,
                                             const TextGenerationSettings& settings, int size) {
  Font& font = *settings.font;
  Layout layout;
  layout.placed.resize(chars.size());
  auto sizeOf = [&](const MarkedCharacter& c) { return c.size > 0 ? c.size : size; };

  // Shape runs of plain characters of one size and style.
  for (std::size_t i = 0; i < chars.size();) {
    Placed& p = layout.placed[i];
    p.size = sizeOf(chars[i]);
    p.style = StyleOf(chars[i], settings.fontStyle);
    if (!Plain(chars[i])) {
      p.advance = chars[i].quadSize > 0 ? chars[i].quadSize : 0;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < chars.size() && Plain(chars[end]) && sizeOf(chars[end]) == p.size &&
           StyleOf(chars[end], settings.fontStyle) == p.style)
      ++end;
    std::u32string run;
    for (std::size_t k = i; k < end; ++k) run.push_back(chars[k].code);
    for (const ShapedGlyph& g : font.Shape(run, p.size, p.style)) {
      // A cluster is an index into the run. When several glyphs share one character their advances
      // add up and the first is the one drawn; a character merged into an earlier one keeps
      // advance 0 and no glyph.
      Placed& owner = layout.placed[i + std::min<std::size_t>(g.cluster, run.size() - 1)];
      owner.advance += g.xAdvance;
      if (!owner.hasGlyph) {
        owner.hasGlyph = true;
        owner.glyph = g.glyph;
        owner.xOffset = g.xOffset;
        owner.yOffset = g.yOffset;
      }
    }
    for (std::size_t k = i; k < end; ++k) {
      layout.placed[k].size = p.size;
      layout.placed[k].style = p.style;
    }
    i = end;
  }

  // Break lines.
  bool wrap = settings.horizontalOverflow == HorizontalWrapMode::Wrap;
  float limit = wrap ? settings.rect.width : std::numeric_limits<float>::infinity();
  auto closeLine = [&](std::size_t start, std::size_t end) {
    Layout::Line line{start, end};
    float asc = 0, desc = 0, natural = 0;
    bool any = false;
    for (std::size_t k = start; k < end; ++k) {
      const Placed& p = layout.placed[k];
      // Blanks at the end are left out, so they do not shift centred or right-aligned lines.
      // Blanks inside count through the x of the characters after them.
      if (!IsSpace(chars[k].code) && !IsLineBreak(chars[k].code) && !chars[k].markup)
        line.width = std::max(line.width, p.x + p.advance);
      if (chars[k].markup && chars[k].quadSize <= 0) continue;
      any = true;
      float a = font.Ascent(p.size), d = font.Descent(p.size);
      if (chars[k].quadSize > 0) a = std::max(a, chars[k].quadSize);
      asc = std::max(asc, a);
      desc = std::max(desc, d);
      natural = std::max(natural, std::max(font.LineHeight(p.size), a + d));
    }
    // An empty text, the line after a final line break, or a line of tags alone still gets the
    // height of the base size.
    if (!any) {
      asc = font.Ascent(size);
      natural = font.LineHeight(size);
    }
    line.ascent = asc;
    line.natural = natural;
    line.height = natural * settings.lineSpacing;
    layout.lines.push_back(line);
  };
  std::size_t start = 0, lastBreak = 0;
  float x = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    Placed& p = layout.placed[i];
    const MarkedCharacter& c = chars[i];
    if (IsLineBreak(c.code) && !c.markup) {
      p.x = x;
      closeLine(start, i + 1);
      start = lastBreak = i + 1;
      x = 0;
      continue;
    }
    if (!c.markup && i > start) {
      // Steps back over tags, so a break falls before them and they move to the new line with the
      // character they precede.
      std::size_t prev = i;
      while (prev > start && chars[prev - 1].markup && chars[prev - 1].quadSize <= 0) --prev;
      if (prev > start) {
        char32_t before = chars[prev - 1].code;
        // Breaks are allowed after a blank, or beside a CJK character or quad unless punctuation
        // forbids it. In a box two characters wide, 中文。 may not break before the full stop, so the
        // last break stays before 文 and the second line is 文。
        bool allowed = (IsSpace(before) && !IsSpace(c.code)) ||
                       ((IsCjk(before) || IsCjk(c.code) || chars[prev - 1].quadSize > 0 || c.quadSize > 0) &&
                        !IsSpace(c.code) && !NoBreakBefore(c.code) && !NoBreakAfter(before));
        if (allowed) lastBreak = prev;
      }
    }
    // Blanks may hang past the edge. The check i > start keeps at least one character on each
    // line, so a box narrower than a glyph still makes progress. With advances of 10 and a limit
    // of 25, "ab cd" overflows at c and breaks after the blank.
    if (wrap && p.advance > 0 && !IsSpace(c.code) && x + p.advance > limit + 0.01f && i > start) {
      // Without an earlier break on this line, as in one overlong word, the line is split right
      // before the character that overflows.
      std::size_t breakAt = lastBreak > start && lastBreak <= i ? lastBreak : i;
      closeLine(start, breakAt);
      start = breakAt;
      x = 0;
      // These characters were placed on the old line; they move to the new one and push the pen on
      // before the current character is placed.
      for (std::size_t k = breakAt; k < i; ++k) {
        layout.placed[k].x = x;
        x += layout.placed[k].advance;
      }
      lastBreak = start;
    }
    p.x = x;
    x += p.advance;
  }
  closeLine(start, chars.size());

  // Stack the lines and cut what does not fit below the box.
  float top = 0;
  layout.cut = chars.size();
  bool truncate = settings.verticalOverflow == VerticalWrapMode::Truncate;
  for (std::size_t n = 0; n < layout.lines.size(); ++n) {
    auto& line = layout.lines[n];
    line.top = top;
    // The line's natural height is tested, so line spacing does not count against the last line.
    // In a box 50 high, lines of 20 at spacing 1 have tops at 0, -20 and -40; the third would
    // reach -60 and is cut. With vertical overflow allowed, height never makes fits false.
    if (truncate && top - line.natural < -settings.rect.height - 0.01f) {
      layout.cut = line.start;
      layout.lines.resize(n);
      layout.fits = false;
      break;
    }
    layout.width = std::max(layout.width, line.width);
    layout.height = -top + line.natural;
    top -= line.height;
  }
  if (layout.width > settings.rect.width + 0.01f) layout.fits = false;
  return layout;
}

void TextGenerator::Emit(const Layout& layout, const std::vector<MarkedCharacter>& chars,
                         const TextGenerationSettings& settings) {
  Font& font = *settings.font;
  const Rect& box = settings.rect;
  int anchor = static_cast<int>(settings.textAnchor);
  // The anchor is read as row * 3 + column, from the top left. A value of 5 gives column 1 and row
  // 0.5: right-aligned and vertically centred.
  float column = static_cast<float>(anchor % 3) * 0.5f, row = static_cast<float>(anchor / 3) * 0.5f;
  // The free space is negative when the text is taller than the box, so a centred block sticks out
  // equally above and below.
  float blockTop = box.yMax() - (box.height - layout.height) * row;
  Color32 base = Graphic::ToColor32(settings.color);
  verts_.reserve(layout.cut * 4);
  for (const auto& line : layout.lines) {
    lines_.push_back({static_cast<int>(line.start), line.height, blockTop + line.top});
    float left = box.xMin() + (box.width - line.width) * column;
    float baseline = blockTop + line.top - line.ascent;
    for (std::size_t i = line.start; i < std::min(line.end, layout.cut); ++i) {
      const Placed& p = layout.placed[i];
      const MarkedCharacter& c = chars[i];
      Color32 colour = c.color ? Multiply(base, *c.color) : base;
      float penX = left + p.x;
      characters_.push_back({{penX, blockTop + line.top}, p.advance});
      UIVertex v{{penX, baseline, 0}, colour, {}, {}};
      // Blanks, tags and characters without an image keep four vertices at one point, so character
      // n still starts at vertex 4n.
      std::array<UIVertex, 4> quad = {v, v, v, v};
      if (c.quadSize > 0) {
        float s = c.quadSize;
        // A quad takes up its square with alpha 0: its corners are placed but nothing shows.
        Color32 clear{colour.r, colour.g, colour.b, 0};
        quad[0] = {{penX, baseline + s, 0}, clear, {}, {}};
        quad[1] = {{penX + s, baseline + s, 0}, clear, {}, {}};
        quad[2] = {{penX + s, baseline, 0}, clear, {}, {}};
        quad[3] = {{penX, baseline, 0}, clear, {}, {}};
      } else if (Plain(c) && p.hasGlyph && !IsSpace(c.code)) {
        if (const AtlasGlyph* g = font.Glyph(p.glyph, p.size, p.style); g && g->width > 0 && g->height > 0) {
          float x0 = penX + p.xOffset + static_cast<float>(g->left);
          float y1 = baseline + p.yOffset + static_cast<float>(g->top);
          float x1 = x0 + static_cast<float>(g->width), y0 = y1 - static_cast<float>(g->height);
          quad[0] = {{x0, y1, 0}, colour, {g->uv.xMin(), g->uv.yMax()}, {}};
          quad[1] = {{x1, y1, 0}, colour, {g->uv.xMax(), g->uv.yMax()}, {}};
          quad[2] = {{x1, y0, 0}, colour, {g->uv.xMax(), g->uv.yMin()}, {}};
          quad[3] = {{x0, y0, 0}, colour, {g->uv.xMin(), g->uv.yMin()}, {}};
        }
      }
      verts_.insert(verts_.end(), quad.begin(), quad.end());
    }
  }
}

bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& settings) {
  // Cleared before the font check, so a missing font leaves empty output and not the previous
  // text.
  verts_.clear();
  lines_.clear();
  characters_.clear();
  characterCount_ = 0;
  if (!settings.font) return false;
  auto chars = TextMarkup::Parse(text, settings.richText);
  characterCount_ = static_cast<int>(chars.size());
  int size = std::clamp(settings.fontSize, 1, Font::kMaxPixelSize);
  Layout layout;
  if (settings.resizeTextForBestFit) {
    int low = std::clamp(settings.resizeTextMinSize, 1, Font::kMaxPixelSize);
    int high = std::clamp(settings.resizeTextMaxSize, low, Font::kMaxPixelSize);
    // The largest size that fits; the smallest when none does.
    while (low < high) {
      // Rounding up is what ends the search: with 10 and 11 left, rounding down would try 10 again
      // and again whenever it fits.
      int middle = (low + high + 1) / 2;
      if (Arrange(chars, settings, middle).fits)
        low = middle;
      else
        high = middle - 1;
    }
    size = low;
  }
  // The search keeps no layout, so the chosen size is arranged once more.
  layout = Arrange(chars, settings, size);
  fontSizeUsed_ = size;
  Emit(layout, chars, settings);
  return true;
}

float TextGenerator::GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings) {
  if (!settings.font) return 0;
  TextGenerationSettings free = settings;
  // Without wrapping, the width is that of the longest line between explicit line breaks. Both
  // preferred sizes start from fontSize, even when best fit is on.
  free.horizontalOverflow = HorizontalWrapMode::Overflow;
  free.verticalOverflow = VerticalWrapMode::Overflow;
  free.resizeTextForBestFit = false;
  return Arrange(TextMarkup::Parse(text, settings.richText), free, std::clamp(settings.fontSize, 1, Font::kMaxPixelSize))
      .width;
}

float TextGenerator::GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings) {
  if (!settings.font) return 0;
  // Wrapping stays as set, so the width in settings.rect decides the number of lines and with it
  // the height.
  TextGenerationSettings free = settings;
  free.verticalOverflow = VerticalWrapMode::Overflow;
  free.resizeTextForBestFit = false;
  return Arrange(TextMarkup::Parse(text, settings.richText), free, std::clamp(settings.fontSize, 1, Font::kMaxPixelSize))
      .height;
}

}  // namespace engine::ui
