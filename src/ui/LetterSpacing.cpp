#include "ui/LetterSpacing.h"

#include <regex>
#include <string>

#include <hb.h>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMarkup.h"

namespace qz {
namespace {

using engine::ui::TextMarkup;

// A tag of a line: its first character and its length, in characters.
struct Tag {
  std::size_t start = 0, length = 0;
};

std::vector<Tag> TagsOf(const std::u32string& line) {
  static const std::regex pattern(LetterSpacing::SupportedTagRegexPattersn);
  std::string utf8 = TextMarkup::EncodeUtf8(line);
  std::vector<Tag> tags;
  for (std::sregex_iterator it(utf8.begin(), utf8.end(), pattern), end; it != end; ++it) {
    std::size_t at = static_cast<std::size_t>(it->position(0));
    tags.push_back({TextMarkup::DecodeUtf8(std::string_view(utf8).substr(0, at)).size(),
                    TextMarkup::DecodeUtf8(it->str(0)).size()});
  }
  return tags;
}

// The text split into its displayed lines: each line after the first starts
// where the layout started it, the character before it giving way to the break.
std::vector<std::u32string> DisplayedLines(const engine::ui::Text& text) {
  std::u32string chars = TextMarkup::DecodeUtf8(text.text());
  const auto& lines = text.cachedTextGenerator().lines();
  for (std::size_t n = lines.size(); n-- > 1;) {
    auto start = static_cast<std::size_t>(lines[n].startCharIdx);
    if (start == 0 || start > chars.size()) continue;
    chars.insert(start, 1, U'\n');
    chars.erase(start - 1, 1);
  }
  std::vector<std::u32string> out(1);
  for (char32_t c : chars) {
    if (c == U'\n')
      out.emplace_back();
    else
      out.back().push_back(c);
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
  for (const std::u32string& line : DisplayedLines(*text)) {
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
    ++glyph;  // the line break's vertices
  }
}

}  // namespace qz
