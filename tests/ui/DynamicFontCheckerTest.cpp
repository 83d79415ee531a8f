/*
 * Outgrows a font's atlas and checks that the checker repairs the labels affected. The rebuild
 * only marks the checker dirty and notes the font; the next frame then dirties the active labels
 * using that font and clears both marks. A label that is inactive or uses another font must stay
 * untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/ui/Font.h"
#include "engine/ui/Text.h"
#include "ui/DynamicFontChecker.h"

namespace {

// A label that counts the requests to build its mesh again.
class CountingText : public engine::ui::Text {
 public:
  int dirtied = 0;
  void SetVerticesDirty() override {
    ++dirtied;
    Text::SetVerticesDirty();
  }
};

TEST(DynamicFontCheckerTest, RepairsTheActiveLabelsOfTheRebuiltFontAfterTheFrame) {
  if (!std::filesystem::exists(engine::ui::Font::kDefaultFontFile)) GTEST_SKIP() << "no default font";
  engine::FrameLoop loop;
  auto font = engine::ui::Font::CreateFromFile(engine::ui::Font::kDefaultFontFile);
  auto checkerObject = engine::GameObject::Create("Checker", nullptr, true);
  auto* checker = checkerObject->AddComponent<qz::DynamicFontChecker>();
  // Deactivation comes last, so the hidden label differs from the shown one only in being
  // inactive.
  auto label = [&](const char* name, bool active, bool ownFont) {
    auto object = engine::GameObject::Create(name, nullptr, true);
    auto* text = object->AddComponent<CountingText>();
    if (ownFont) text->set_font(font);
    text->set_text("字");
    object->SetActive(active);
    return text;
  };
  CountingText* shown = label("Shown", true, true);
  CountingText* hidden = label("Hidden", false, true);
  CountingText* other = label("Other", true, false);
  // Lets the new labels settle, so that their first builds do not count as repairs.
  loop.Step();

  // Enough large glyphs to outgrow the first atlas.
  std::u32string many;
  // 64 different ideographs, requested at size 96 below; the assertion on rebuildCount proves they
  // really forced a rebuild.
  for (char32_t c = U'一'; c < U'一' + 64; ++c) many += c;
  std::uint64_t rebuilds = font->rebuildCount();
  font->RequestCharactersInTexture(many, 96);
  ASSERT_GT(font->rebuildCount(), rebuilds);
  EXPECT_TRUE(checker->isDirty);
  EXPECT_EQ(checker->dirtyFont.lock(), font);

  int shownBefore = shown->dirtied, hiddenBefore = hidden->dirtied, otherBefore = other->dirtied;
  loop.Step();
  EXPECT_GT(shown->dirtied, shownBefore);
  EXPECT_EQ(hidden->dirtied, hiddenBefore);
  EXPECT_EQ(other->dirtied, otherBefore);
  EXPECT_FALSE(checker->isDirty);
  EXPECT_EQ(checker->dirtyFont.lock(), nullptr);
}

}  // namespace
