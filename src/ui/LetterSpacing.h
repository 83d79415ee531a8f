#pragma once

#include <vector>

#include "engine/ui/BaseMeshEffect.h"

namespace engine {
class RectTransform;
}

namespace qz {

// Widens or narrows the gaps between the characters of the text on its
// object, in hundredths of the font size: a general spacing, and Chinese and
// English spacings that accumulate from character to character along a line.
// With useRichText (and rich text on the text) the engine's style tags are
// left out of the count.
class LetterSpacing : public engine::ui::BaseMeshEffect {
 public:
  static constexpr const char* SupportedTagRegexPattersn =
      "<b>|</b>|<i>|</i>|<size=.*?>|</size>|<color=.*?>|</color>|<material=.*?>|</material>";

  enum class ECharKind { None = 0, Number = 1, Chinese = 2, English = 3 };
  static ECharKind KindOf(char32_t character);

  bool useRichText = false;
  bool basefit = false;
  engine::RectTransform* rectTransfrom = nullptr;

  float spacing() const { return m_spacing; }
  void set_spacing(float value) { Change(m_spacing, value); }
  float ChineseSpacing() const { return m_chineseSpacing; }
  void set_ChineseSpacing(float value) { Change(m_chineseSpacing, value); }
  float EnglisSpacing() const { return m_englishSpacing; }
  void set_EnglisSpacing(float value) { Change(m_englishSpacing, value); }
  float NumbeSpacing() const { return m_numberSpacing; }
  void set_NumbeSpacing(float value) { Change(m_numberSpacing, value); }

  void ModifyMesh(engine::ui::VertexHelper& vh) override;
  // The vertex step on the text's triangle list (six vertices per character
  // of its text, line breaks and tags included).
  void ModifyVertices(std::vector<engine::ui::UIVertex>& verts);

 private:
  void Change(float& field, float value) {
    if (field == value) return;
    field = value;
    SetGraphicDirty();
  }

  float m_spacing = 0;
  float m_chineseSpacing = 0;
  float m_englishSpacing = 0;
  float m_numberSpacing = 0;
};

}  // namespace qz
