/*
 * Checks text from its mark-up to its mesh: quads per character, line breaking, truncation, best
 * fit, alignment, preferred sizes and the glyph atlas behind the font. Most tests make a label,
 * call Update() and read the vertices or the generator's lines. The common rule is that a laid out
 * character owns four vertices at four times its index, drawn or not, so indices into the string
 * lead straight to the mesh.
 */
#include <cmath>
#include <string>

#include "engine/Texture2D.h"
#include "engine/ui/Font.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMarkup.h"
#include "engine/ui/UITestScene.h"

namespace {

using engine::Color32;
using namespace engine::ui;

class TextTest : public uitest::UITestScene {
 protected:
  void SetUp() override {
    UITestScene::SetUp();
    font_ = Font::GetDefault();
  }
  // The box starts at the canvas origin, so its top edge is at y = height. A test has to call
  // Update() before it reads the mesh or the lines.
  Text* Label(const std::string& content, float width, float height, int size = 20) {
    auto* text = Add("label", 0, 0, width, height)->AddComponent<Text>();
    text->set_fontSize(size);
    text->set_text(content);
    return text;
  }
  // A quad has no size when its other three corners equal the first. The indexing is unchecked: v
  // must hold at least 4 * (character + 1) vertices.
  static bool ZeroSize(const std::vector<UIVertex>& v, std::size_t character) {
    const auto& first = v[character * 4].position;
    for (std::size_t k = 1; k < 4; ++k)
      if (!(v[character * 4 + k].position == first)) return false;
    return true;
  }
  std::shared_ptr<Font> font_;
};

TEST_F(TextTest, DefaultFontIsNotoSansCjkTc) {
  EXPECT_EQ(font_->name(), "Noto Sans CJK TC");
  EXPECT_TRUE(font_->HasCharacter(U'體'));
  EXPECT_TRUE(font_->HasCharacter(U'A'));
  EXPECT_EQ(font_->texture()->format(), engine::TextureFormat::Alpha8);
}

TEST_F(TextTest, FourVerticesPerCharacterInTextOrderCornersClockwiseFromTopLeft) {
  Text* text = Label("AB 中", 500, 100);
  Update();
  const auto& v = text->mesh().vertices;
  ASSERT_EQ(v.size(), 16u);
  for (std::size_t c : {0u, 1u, 3u}) {
    const auto &tl = v[c * 4].position, &tr = v[c * 4 + 1].position, &br = v[c * 4 + 2].position,
               &bl = v[c * 4 + 3].position;
    EXPECT_LT(tl.x, tr.x) << c;
    EXPECT_EQ(tl.y, tr.y) << c;
    EXPECT_EQ(tr.x, br.x) << c;
    EXPECT_GT(tr.y, br.y) << c;
    EXPECT_EQ(bl.x, tl.x) << c;
    EXPECT_EQ(bl.y, br.y) << c;
  }
  EXPECT_TRUE(ZeroSize(v, 2)) << "a blank draws nothing";
  EXPECT_LT(v[1].position.x, v[4].position.x) << "B after A";
  // The first line's top is the box's top; a glyph stays below the ascent.
  EXPECT_LE(v[0].position.y, 100.0f);
  EXPECT_GT(v[0].position.y, 100.0f - font_->Ascent(20));
  // Texture coordinates of the top-left corner lie above those of the bottom-left one.
  EXPECT_GT(v[0].uv0.y, v[3].uv0.y);
}

TEST_F(TextTest, MarkupCharactersKeepTheirVerticesAsZeroSizeQuads) {
  struct Case {
    const char* text;
    std::vector<std::size_t> drawn;  // characters with a glyph
    std::size_t count;
  };
  // Indices count the tag characters as well. In "<b>A</b>B" the opening tag takes 0 to 2, A is 3,
  // the closing tag takes 4 to 7 and B is 8: nine characters, two of them drawn.
  const Case cases[] = {
      {"<b>A</b>B", {3, 8}, 9},
      {"<size=30>A</size>", {9}, 17},
      {"<color=red>A</color><i>x</i>", {11, 23}, 28},
      {"<unknown>", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 9},  // not a tag: text
  };
  for (const auto& c : cases) {
    Text* text = Label(c.text, 500, 100);
    Update();
    const auto& v = text->mesh().vertices;
    ASSERT_EQ(v.size(), c.count * 4) << c.text;
    for (std::size_t i = 0; i < c.count; ++i) {
      bool drawn = std::find(c.drawn.begin(), c.drawn.end(), i) != c.drawn.end();
      EXPECT_EQ(!ZeroSize(v, i), drawn) << c.text << " character " << i;
    }
    engine::Object::DestroyImmediate(text->gameObject());
  }
}

TEST_F(TextTest, RichTextSizeBoldAndColour) {
  Text* plain = Label("A", 500, 100);
  Text* marked = Label("<size=40><b><color=#ff000080>A</color></b></size>", 500, 100);
  Update();
  const auto& p = plain->mesh().vertices;
  const auto& m = marked->mesh().vertices;
  // The opening tags are 9 + 3 + 17 characters long, so the A is character 29.
  std::size_t a = std::string("<size=40><b><color=#ff000080>").size();
  float plainHeight = p[0].position.y - p[3].position.y;
  float markedHeight = m[a * 4].position.y - m[a * 4 + 3].position.y;
  EXPECT_NEAR(markedHeight / plainHeight, 2.0f, 0.15f);
  EXPECT_EQ(m[a * 4].color, (Color32{255, 0, 0, 128}));
  EXPECT_EQ(TextMarkup::ParseColor("#00ff00"), (Color32{0, 255, 0, 255}));
  EXPECT_EQ(TextMarkup::ParseColor("white"), (Color32{255, 255, 255, 255}));
  EXPECT_FALSE(TextMarkup::ParseColor("#12345").has_value());

  // A bad byte is one character (U+FFFD); broken tags are text; a stray closing tag is mark-up.
  Text* broken = Label("\xff<b<size=>x</color>", 500, 100);
  Update();
  EXPECT_EQ(broken->mesh().vertices.size(), 19u * 4);
  EXPECT_TRUE(ZeroSize(broken->mesh().vertices, 18));
  EXPECT_FALSE(ZeroSize(broken->mesh().vertices, 1)) << "the '<' of a broken tag is drawn";
}

TEST_F(TextTest, QuadTagIsASquareOfItsSizeOnTheFirstTagCharacter) {
  std::string tag = "<quad a=emoji s=smile size=30 h=30 c=1 o=0 />";
  // x is character 0, so the tag starts at character 1, whose vertices 4 to 7 hold the square. The
  // rest of the tag, characters 2 to tag.size(), draws nothing, and y is the last character.
  Text* text = Label("x" + tag + "y", 500, 100);
  Update();
  const auto& v = text->mesh().vertices;
  std::size_t count = tag.size() + 2;
  ASSERT_EQ(v.size(), count * 4);
  const auto &tl = v[4].position, &tr = v[5].position, &br = v[6].position, &bl = v[7].position;
  EXPECT_FLOAT_EQ(tr.x - tl.x, 30);
  EXPECT_FLOAT_EQ(tl.y - bl.y, 30);
  EXPECT_EQ(br.x, tr.x);
  EXPECT_EQ(bl.x, tl.x);
  for (std::size_t i = 2; i <= tag.size(); ++i) EXPECT_TRUE(ZeroSize(v, i)) << i;
  // y starts after the square.
  EXPECT_GE(v[(count - 1) * 4].position.x, tr.x - 1);
}

TEST_F(TextTest, WrapsAtBlanksAndBetweenCjkCharactersButNotBeforeClosingPunctuation) {
  float em = 20;  // CJK ideographs advance one em
  struct Case {
    const char* text;
    float width;
    std::vector<int> lineStarts;
  };
  // 3.5 em are 70 units: three ideographs take 60 and a fourth does not fit, so the next line
  // starts at 3. Blanks and line breaks stay with the line they end, which is why the lines after
  // them start at 4, 9 and 2.
  const Case cases[] = {
      {"一二三四五六", em * 3.5f, {0, 3}},
      {"一二三。四五", em * 3.5f, {0, 2, 5}},  // 。 cannot start a line: 三 goes down with it
      {"一「二三", em * 2.5f, {0, 1, 3}},       // 「 cannot end a line: it goes down with 二
      {"abc defg hi", 0, {0, 4, 9}},
      {"a\nb", 500, {0, 2}},
  };
  for (const auto& c : cases) {
    float width = c.width;
    // A width of 0 marks the case whose letter widths depend on the font. One unit more than
    // "defg" holds each word alone but no two of them together.
    if (width == 0) {
      TextGenerator measure;
      TextGenerationSettings settings;
      settings.font = font_;
      settings.fontSize = 20;
      width = measure.GetPreferredWidth("defg", settings) + 1;
    }
    Text* text = Label(c.text, width, 200);
    Update();
    const auto& lines = text->cachedTextGenerator().lines();
    std::vector<int> starts;
    for (const auto& line : lines) starts.push_back(line.startCharIdx);
    EXPECT_EQ(starts, c.lineStarts) << c.text;
    engine::Object::DestroyImmediate(text->gameObject());
  }
}

TEST_F(TextTest, TruncationDropsTheVerticesOfLinesThatDoNotFit) {
  float lineHeight = font_->LineHeight(20);
  Text* text = Label("一二\n三四\n五六", 500, lineHeight * 2.5f);
  Update();
  EXPECT_EQ(text->mesh().vertices.size(), 6u * 4) << "two lines with their line breaks";
  EXPECT_EQ(text->cachedTextGenerator().lines().size(), 2u);

  // The third line comes back with its two characters: 8 in all, line breaks included.
  text->set_verticalOverflow(VerticalWrapMode::Overflow);
  Update();
  EXPECT_EQ(text->mesh().vertices.size(), 8u * 4);
}

TEST_F(TextTest, BestFitChoosesTheLargestSizeThatFits) {
  float boxHeight = 30;
  Text* text = Label("ABC", 500, boxHeight);
  text->set_resizeTextForBestFit(true);
  text->set_resizeTextMinSize(10);
  text->set_resizeTextMaxSize(40);
  Update();
  int expected = 10;
  // The sizes rise, so the last one that fits wins. The box is wide enough for ABC on one line at
  // each of them, so the height alone decides.
  for (int size = 10; size <= 40; ++size)
    if (font_->LineHeight(size) <= boxHeight) expected = size;
  EXPECT_EQ(text->cachedTextGenerator().fontSizeUsedForBestFit(), expected);
  EXPECT_EQ(text->mesh().vertices.size(), 12u);
}

TEST_F(TextTest, AlignmentPlacesTheBlockInTheBox) {
  struct Case {
    TextAnchor anchor;
    float column, row;  // 0, 0.5 or 1 of the free room
  };
  const Case cases[] = {{TextAnchor::UpperLeft, 0, 0},    {TextAnchor::MiddleCenter, 0.5f, 0.5f},
                        {TextAnchor::LowerRight, 1, 1},   {TextAnchor::UpperRight, 1, 0}};
  // Measured in the default alignment, which has to equal UpperLeft for the first case to hold.
  Text* reference = Label("W", 400, 200);
  Update();
  float left = reference->mesh().vertices[0].position.x;
  float top = reference->mesh().vertices[0].position.y;
  float width = reference->preferredWidth(), height = reference->preferredHeight();
  for (const auto& c : cases) {
    reference->set_alignment(c.anchor);
    Update();
    const auto& v = reference->mesh().vertices[0].position;
    EXPECT_NEAR(v.x, left + (400 - width) * c.column, 0.01f) << static_cast<int>(c.anchor);
    // y grows upwards, so going down the free room subtracts: MiddleCenter lies (200 - height) / 2
    // lower.
    EXPECT_NEAR(v.y, top - (200 - height) * c.row, 0.01f) << static_cast<int>(c.anchor);
  }
}

TEST_F(TextTest, PreferredSizesForLayout) {
  Text* text = Label("一二三", 500, 100);
  // Preferred sizes are read here without an Update(): three ideographs of 20 units are 60 wide.
  EXPECT_NEAR(text->preferredWidth(), 60, 0.5f);
  EXPECT_NEAR(text->preferredHeight(), font_->LineHeight(20), 0.01f);
  text->set_text("一二三\n四");
  EXPECT_NEAR(text->preferredHeight(), font_->LineHeight(20) * 2, 0.01f);
}

TEST_F(TextTest, GlyphAtlasAnswersCharacterQueriesAndReachesTheTexture) {
  CharacterInfo info;
  // The font answers for a glyph at the size it was requested in, so nothing run earlier may have
  // asked the same font for this character at size 33.
  EXPECT_FALSE(font_->GetCharacterInfo(U'龍', info, 33));
  font_->RequestCharactersInTexture(U"龍", 33);
  ASSERT_TRUE(font_->GetCharacterInfo(U'龍', info, 33));
  EXPECT_EQ(info.size, 33);
  EXPECT_EQ(info.advance, 33);
  EXPECT_GT(info.glyphWidth(), 10);
  EXPECT_GT(info.uvTopLeft.y, info.uvBottomLeft.y);
  EXPECT_GT(info.uvTopRight.x, info.uvTopLeft.x);
  EXPECT_LE(info.uvTopRight.x, 1.0f);
  // The request fills the atlas, and the Update() below sends it to the texture, which the rising
  // count shows.
  auto applied = font_->texture()->applyCount();
  Update();
  EXPECT_GT(font_->texture()->applyCount(), applied);
  applied = font_->texture()->applyCount();
  Update();
  EXPECT_EQ(font_->texture()->applyCount(), applied) << "an unchanged atlas is not uploaded again";
}

TEST_F(TextTest, AGrowingAtlasSendsTheRebuiltNoticeAndTextsRebuild) {
  // A separate font, so that growing its atlas leaves the one in font_ alone.
  auto font = Font::CreateFromFile(Font::kDefaultFontFile, Font::kDefaultFamily);
  Text* text = Add("label", 0, 0, 500, 100)->AddComponent<Text>();
  text->set_font(font);
  text->set_text("A");
  Update();
  int notices = 0;
  // The listener is registered for the class and not for one font, hence the comparison. The
  // lambda refers to locals of this test, so it must be removed before they go.
  int id = Font::AddTextureRebuiltListener([&](Font& rebuilt) {
    if (&rebuilt == font.get()) ++notices;
  });
  std::u32string many;
  for (char32_t c = U'一'; many.size() < 200; ++c) many.push_back(c);
  font->RequestCharactersInTexture(many, 48);
  Font::RemoveTextureRebuiltListener(id);
  EXPECT_GT(notices, 0);
  EXPECT_GT(font->atlasSize(), Font::kInitialAtlasSize);
  // The text was built against the old atlas and has to be built again, or its texture coordinates
  // would no longer match the glyphs.
  EXPECT_TRUE(text->verticesDirty());
  CharacterInfo info;
  EXPECT_TRUE(font->GetCharacterInfo(U'一', info, 48)) << "glyphs survive a growing atlas";
  Update();
  EXPECT_EQ(text->mainTexture(), font->texture());
  EXPECT_EQ(font->texture()->width(), font->atlasSize());
}

}  // namespace
