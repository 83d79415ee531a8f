#include "ui/LetterSpacing.h"

#include <string>

#include <hb.h>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMarkup.h"
#include "ui/RichTextMarkup.h"

namespace qz {
namespace {

using engine::ui::TextMarkup;

// A tag of a line: its first character and its length, in characters.
struct Tag {
  std::size_t start = 0, length = 0;
};

std::vector<Tag> TagsOf(const std::u32string& line) {
  std::string utf8 = TextMarkup::EncodeUtf8(line);
  std::vector<Tag> tags;
  for (auto tag = RichTextMarkup::FindStyleTag(utf8); tag; tag = RichTextMarkup::FindStyleTag(utf8, tag->position + tag->length))
    tags.push_back({TextMarkup::DecodeUtf8(std::string_view(utf8).substr(0, tag->position)).size(),
                    TextMarkup::DecodeUtf8(tag->In(utf8)).size()});
  return tags;
}

// One displayed line, and whether the character that ended it (a blank or a
// line break, which the layout gave vertices) stands between it and the next.
struct Line {
  std::u32string text;
  bool endsWithBreakCharacter = true;
};

bool IsBreakCharacter(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000 || c == U'\n'; }

// The text split into its displayed lines. A line broken at a blank or a line
// break loses that character to the break; a line broken between two
// characters (CJK, or a word too long for the box) keeps both, so every
// character keeps its own spacing.
std::vector<Line> DisplayedLines(const engine::ui::Text& text) {
  std::u32string chars = TextMarkup::DecodeUtf8(text.text());
  std::vector<std::size_t> starts;
  for (const auto& line : text.cachedTextGenerator().lines()) {
    auto start = static_cast<std::size_t>(line.startCharIdx);
    if (start > 0 && start <= chars.size()) starts.push_back(start);
  }
  std::vector<Line> out(1);
  std::size_t next = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    bool lastOfLine = next < starts.size() && starts[next] == i + 1;
    if (lastOfLine) {
      ++next;
      if (IsBreakCharacter(chars[i])) {
        out.emplace_back();
        continue;
      }
      out.back().text.push_back(chars[i]);
      out.back().endsWithBreakCharacter = false;
      out.emplace_back();
      continue;
    }
    if (chars[i] == U'\n') {  // a break the layout did not report (cut off below)
      out.emplace_back();
      continue;
    }
    out.back().text.push_back(chars[i]);
  }
  return out;
}

}  // namespace

LetterSpacing::ECharKind LetterSpacing::KindOf(char32_t character) {
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), character)) {
    case HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER:
    case HB_UNICODE_GENERAL_CATEGORY_LETTER_NUMBER:
    case HB_UNICODE_GENERAL_CATEGORY_OTHER_NUMBER:
      return ECharKind::Number;
    case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER:
      return ECharKind::Chinese;
    default:
      return ECharKind::English;
  }
}

void LetterSpacing::ModifyMesh(engine::ui::VertexHelper& vh) {
  if (!isActiveAndEnabled()) return;
  std::vector<engine::ui::UIVertex> verts;
  vh.GetUIVertexStream(verts);
  ModifyVertices(verts);
  vh.Clear();
  vh.AddUIVertexTriangleStream(verts);
}

void LetterSpacing::ModifyVertices(std::vector<engine::ui::UIVertex>& verts) {
  auto* text = gameObject()->GetComponent<engine::ui::Text>();
  if (text == nullptr) {
    engine::Debug::LogWarning("LetterSpacing: Missing Text component");
    return;
  }
  auto size = static_cast<float>(text->fontSize());
  float g = m_spacing * size / 100, e = m_englishSpacing * size / 100, c = m_chineseSpacing * size / 100;
  float a = static_cast<float>(static_cast<int>(text->alignment()) % 3) * 0.5f;
  bool rich = useRichText && text->supportRichText();
  std::size_t glyph = 0;
  for (const Line& displayed : DisplayedLines(*text)) {
    const std::u32string& line = displayed.text;
    std::vector<Tag> tags = rich ? TagsOf(line) : std::vector<Tag>{};
    std::size_t length = line.size();
    for (const Tag& tag : tags) length -= tag.length;
    float shift = (static_cast<float>(length) - 1) * g * a;
    float previous = 0;
    std::size_t nextTag = 0, visible = 0;
    for (std::size_t i = 0; i < line.size();) {
      if (nextTag < tags.size() && tags[nextTag].start == i) {
        i += tags[nextTag].length;
        glyph += tags[nextTag].length;
        ++nextTag;
        continue;
      }
      if (6 * glyph + 5 >= verts.size()) return;  // the rest was cut off
      float x = 0;
      switch (KindOf(line[i])) {
        case ECharKind::English: x = e + previous - shift; break;
        case ECharKind::Chinese: x = c + previous - shift; break;
        default: x = g * static_cast<float>(visible) - shift; break;
      }
      for (std::size_t v = 6 * glyph; v < 6 * glyph + 6; ++v) verts[v].position.x += x;
      previous = x;
      ++glyph;
      ++visible;
      ++i;
    }
    if (displayed.endsWithBreakCharacter) ++glyph;  // the vertices of the blank or line break
  }
}

}  // namespace qz
