/*
 * Checks a rich text label that turns link and picture tags into plain characters, clickable
 * rectangles and child images. Setting the text parses the tags at once and records vertex ranges;
 * link rectangles, underline bands and picture places come with the mesh, so tests run at least
 * one frame before reading them. Each character owns four vertices, which ties text indices to the
 * mesh, and the bands follow all glyph quads. A tap inside a link rectangle calls the Lua function
 * TextParse.OnClickUrl, and the fixture's stub collects the values for Clicks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/framework/Facade.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputTestScene.h"
#include "engine/ui/TextMarkup.h"
#include "lua/LuaBindings.h"
#include "lua/LuaManager.h"
#include "support/TestSupport.h"
#include "textures/QZAtlasManager.h"
#include "ui/StringExtensionMethods.h"
#include "ui/UIBindings.h"
#include "ui/UIGifImage.h"
#include "ui/UIText.h"

namespace {

using engine::Rect;
using engine::Vector2;
using engine::ui::EventSystem;
using engine::ui::UIVertex;
using qz::UIText;

// Each row is one rule: only the first match changes, a missing or differently cased match changes
// nothing, an empty search string returns the input, an empty replacement deletes, and multibyte
// characters are replaced whole.
TEST(StringExtensionMethodsTest, ReplacesOnlyTheFirstOrdinalOccurrence) {
  struct Case {
    const char* s;
    const char* oldValue;
    const char* newValue;
    const char* expected;
  };
  const Case cases[] = {
      {"a-b-c", "-", "+", "a+b-c"}, {"abc", "x", "y", "abc"},   {"Abc", "a", "z", "Abc"},
      {"abc", "", "z", "abc"},      {"xxabc", "xx", "", "abc"}, {"中文中", "中", "字", "字文中"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qz::StringExtensionMethods::ReplaceOnce(c.s, c.oldValue, c.newValue), c.expected) << c.s;
}

// A UI scene on scripted input with the scripts' Lua manager, whose
// "TextParse.OnClickUrl" records the values it was called with, and an
// atlas "UI" holding the frames smile, smile1 and smile2.
class UITextTest : public uitest::InputTestScene {
 protected:
  void SetUp() override {
    // The facade is a singleton shared by all tests, so managers of an earlier test are dropped
    // before the scene and the Lua manager are set up.
    engine::Facade::Instance().Reset();
    InputTestScene::SetUp();
    // Installed before Initialize, so that the engine and text types are known to the Lua state
    // the scripts run in.
    qz::LuaManager::SetBindingInstaller([](qz::BindingRegistry& registry) {
      qz::RegisterEngineBindings(registry);
      qz::RegisterUITextBindings(registry);
    });
    lua_ = engine::Facade::Instance().AddManager<qz::LuaManager>("LuaManager");
    lua_->Initialize();
    lua_->luaState()->DoString(R"(clicks = {}
        TextParse = { OnClickUrl = function(value, x, y) clicks[#clicks + 1] = value end })",
                               "test");
    texture_ = engine::Texture2D::Create(64, 16);
    // The table is static: it is cleared here and again in TearDown, so no sprite passes from one
    // test to another.
    qz::QZAtlasManager::spriteTable.clear();
    // A picture's first frame has the bare name, later ones the name with 1, 2 and so on. The
    // sprites share one texture area, since the tests tell them apart by name only.
    for (const char* name : {"smile", "smile1", "smile2", "sword"}) {
      auto sprite = engine::Sprite::Create(texture_, {0, 0, 16, 16});
      sprite->set_name(name);
      qz::QZAtlasManager::spriteTable["UI"][name] = sprite;
      sprites_.push_back(sprite);
    }
  }
  void TearDown() override {
    qz::QZAtlasManager::spriteTable.clear();
    // The installer is static as well, so it must not stay set for later suites.
    qz::LuaManager::SetBindingInstaller(nullptr);
    InputTestScene::TearDown();
  }

  // A label at the canvas's origin, so its local space is the screen's.
  UIText* Label(const std::string& content, float width, float height, int size = 20) {
    auto* text = Add("label", 0, 0, width, height)->AddComponent<UIText>();
    text->set_fontSize(size);
    text->set_text(content);
    return text;
  }
  void Frames(int count = 3) {
    for (int i = 0; i < count; ++i) loop_->Step();
  }
  // Joins the recorded values with commas in Lua. No clicks give an empty string, and so does a
  // call without a result.
  std::string Clicks() {
    auto result = lua_->luaState()->CallFunction("table.concat", LuaGlobal("clicks"), std::string(","));
    return result && !result->empty() ? result->front().ToString() : "";
  }
  qz::LuaValue LuaGlobal(const std::string& name) {
    // The value is pushed, copied into a LuaValue and then popped, which leaves the stack as high
    // as it was. Popping first would lose the value.
    lua_->luaState()->PushDotted(name);
    auto value = qz::LuaValue::FromStack(lua_->luaState()->life(), lua_->luaState()->L(), -1);
    lua_pop(lua_->luaState()->L(), 1);
    return value;
  }
  static Vector2 Centre(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
  // Counts code points, not bytes, because the label's vertex indices advance by four for each
  // code point.
  static int Characters(const std::string& utf8) {
    return static_cast<int>(engine::ui::TextMarkup::DecodeUtf8(utf8).size());
  }

  qz::LuaManager* lua_ = nullptr;
  std::shared_ptr<engine::Texture2D> texture_;
  std::vector<std::shared_ptr<engine::Sprite>> sprites_;
};

TEST_F(UITextTest, LinkTagsAreReplacedByTheirShownTextsAndRecordTheirVertexRanges) {
  UIText* text = Label("see <url=item:5>sword</url>!", 400, 100);
  EXPECT_EQ(text->text(), "see sword!");
  ASSERT_EQ(text->urlInfos().size(), 1u);
  const auto& link = text->urlInfos()[0];
  EXPECT_EQ(link.index, 0);
  // Four characters precede the link: 4 * 4 = 16. Five are shown, so the last vertex is 4 * 9 - 1
  // = 35.
  EXPECT_EQ(link.startIndex, 16);
  EXPECT_EQ(link.endIndex, 35);
  EXPECT_EQ(link.urlText, "item:5");
  EXPECT_EQ(link.showText, "sword");

  Frames(1);
  ASSERT_FALSE(text->verticesDirty());
  // The comparison is with the shown text, not with the tagged source it came from.
  text->set_text("see sword!");  // the current text: no work
  EXPECT_FALSE(text->verticesDirty());
}

TEST_F(UITextTest, LaterLinksCountFromTheTextWithEarlierTagsRemoved) {
  UIText* text = Label("<url=a>xy</url> and <url=b>z</url><url=c", 400, 100);
  EXPECT_EQ(text->text(), "xy and z<url=c");  // a tag without its end stays text
  ASSERT_EQ(text->urlInfos().size(), 2u);
  EXPECT_EQ(text->urlInfos()[1].index, 1);
  // In the shown text "z" is character 7, after "xy and ". The first link's tags no longer count.
  EXPECT_EQ(text->urlInfos()[1].startIndex, 4 * 7);
  EXPECT_EQ(text->urlInfos()[1].endIndex, 4 * 8 - 1);
}

// The link's first vertex is its first shown character, whatever the script:
// indices count code points, as the layout emits them (shaping clusters included).
struct MappingCase {
  const char* name;
  const char* text;
  const char* before;  // the characters in front of the link
  const char* shown;
};

class UITextMappingTest : public UITextTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(UITextMappingTest, LinkRectangleSpansItsShownGlyphs) {
  const MappingCase& c = GetParam();
  UIText* text = Label(c.text, 600, 100);
  Frames(1);
  ASSERT_EQ(text->urlInfos().size(), 1u);
  const auto& link = text->urlInfos()[0];
  int start = Characters(c.before), length = Characters(c.shown);
  // For the Cjk case two characters come before and two are shown: start 8, end 15. For
  // CombiningMark the counts are 6 and 3: start 24, end 35.
  EXPECT_EQ(link.startIndex, 4 * start);
  EXPECT_EQ(link.endIndex, 4 * (start + length) - 1);
  const auto& v = text->mesh().vertices;
  ASSERT_EQ(link.rects.size(), 1u);
  const Rect& r = link.rects[0];
  // From the first shown glyph's top-left to the last one's bottom-right.
  EXPECT_FLOAT_EQ(r.xMin(), v[static_cast<std::size_t>(link.startIndex)].position.x);
  EXPECT_FLOAT_EQ(r.xMax(), v[static_cast<std::size_t>(link.endIndex - 1)].position.x);
  if (start > 0) {
    // 4 * start - 3 is the top-right vertex of the character just before the link.
    EXPECT_GT(r.xMin(), v[static_cast<std::size_t>(4 * start - 3)].position.x - 0.01f) << "after the glyph before it";
  }
  // Glyph quads, then one underline band.
  EXPECT_EQ(v.size(), static_cast<std::size_t>(4 * Characters(text->text()) + 4));
}

INSTANTIATE_TEST_SUITE_P(Scripts, UITextMappingTest,
                         ::testing::Values(MappingCase{"Latin", "buy <url=item:1>sword</url> now", "buy ", "sword"},
                                           MappingCase{"Cjk", "購買<url=item:2>寶劍</url>吧", "購買", "寶劍"},
                                           MappingCase{"Mixed", "買 a <url=item:3>劍 sword</url>!", "買 a ",
                                                       "劍 sword"},
                                           MappingCase{"Accents", "café <url=x>naïve</url>", "café ", "naïve"},
                                           // Shaping merges e and the combining acute into one glyph;
                                           // the mark keeps its own (empty) quad.
                                           MappingCase{"CombiningMark", "cafe\u0301 <url=x>e\u0301t</url>",
                                                       "cafe\u0301 ", "e\u0301t"},
                                           // One code point outside the BMP is one character.
                                           MappingCase{"Astral", "\U0001F600 <url=x>ok</url>", "\U0001F600 ", "ok"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UITextTest, WrappedLinkGetsTwoRectanglesAndTwoBandsAndATapOnEitherCallsTheScripts) {
  // 160 units are too narrow for the sentence, so the link breaks and needs one rectangle for each
  // line.
  UIText* text = Label("Take <url=item:7>the sword of kings</url> now", 160, 200);
  Frames(2);
  ASSERT_EQ(text->urlInfos().size(), 1u);
  const auto& rects = text->urlInfos()[0].rects;
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_GT(rects[0].yMin(), rects[1].yMax() - 0.01f) << "the second line lies below the first";
  // The first part starts after "Take ", the second at the left edge.
  EXPECT_LT(rects[1].xMin(), rects[0].xMin());

  // Two bands after the glyphs: a tenth of each rectangle high, under it,
  // in the text's colour, sampling the asterisk's centre.
  const auto& v = text->mesh().vertices;
  std::size_t glyphs = static_cast<std::size_t>(4 * Characters(text->text()));
  ASSERT_EQ(v.size(), glyphs + 8);
  for (std::size_t band = 0; band < 2; ++band) {
    // Bands come in the order of the rectangles, four vertices each, after the last glyph quad.
    const UIVertex* q = &v[glyphs + 4 * band];
    const Rect& r = rects[band];
    EXPECT_FLOAT_EQ(q[0].position.x, r.xMin());
    // The band's first vertex is on the rectangle's lower edge and its third lies below that, so
    // the line is drawn under the glyphs.
    EXPECT_FLOAT_EQ(q[0].position.y, r.yMin());
    EXPECT_FLOAT_EQ(q[2].position.x, r.xMax());
    EXPECT_NEAR(q[2].position.y, r.yMin() - 0.1f * r.height, 1e-3);
    EXPECT_EQ(q[0].color.a, 255);
    EXPECT_GT(q[0].uv0.x, 0);
    EXPECT_GT(q[0].uv0.y, 0);
  }

  // Both parts belong to the same link, so the two taps deliver the same value.
  Play(Tap(Centre(rects[0]).x, Centre(rects[0]).y) + Tap(Centre(rects[1]).x, Centre(rects[1]).y, 4));
  EXPECT_EQ(Clicks(), "item:7,item:7");
  text->OnPointerClickAt({rects[0].xMax() + 40, rects[0].y});  // beside the link: no call
  EXPECT_EQ(Clicks(), "item:7,item:7");
}

TEST_F(UITextTest, CutOffLinksAndPicturesGetNothing) {
  // Only the first line fits the box.
  UIText* text = Label("first line\n<url=gone>lost</url><quad a=UI s=smile size=20 h=20 c=1 o=0 />", 300, 30);
  Frames(3);
  ASSERT_EQ(text->urlInfos().size(), 1u);
  EXPECT_TRUE(text->urlInfos()[0].rects.empty());
  // Eleven characters, the line break included: 44 vertices. Neither the cut line nor a band adds
  // any.
  EXPECT_EQ(text->mesh().vertices.size(), static_cast<std::size_t>(4 * Characters("first line\n")));
  ASSERT_EQ(text->imagePool().size(), 1u);
  // The picture's child exists, but without a placeholder quad in the mesh it has no place and
  // stays off.
  EXPECT_FALSE(text->imagePool()[0]->enabled());
  // Just below the box, where the cut line would have continued.
  text->OnPointerClickAt({5, -5});
  EXPECT_EQ(Clicks(), "");
}

TEST_F(UITextTest, EmptyLinkTextGetsOneZeroSizeRectangleThatNoTapHits) {
  UIText* text = Label("ab<url=void></url>cd", 300, 100);
  Frames(1);
  ASSERT_EQ(text->urlInfos().size(), 1u);
  const auto& link = text->urlInfos()[0];
  // Nothing is shown, so the range is empty: start 8, end 7. Code that walks it must accept an end
  // before the start.
  EXPECT_EQ(link.endIndex, link.startIndex - 1);
  ASSERT_EQ(link.rects.size(), 1u);
  EXPECT_EQ(link.rects[0].width, 0);
  EXPECT_EQ(link.rects[0].height, 0);
  const auto& v = text->mesh().vertices;
  // Four characters and one band. The band starts at vertex 16, and comparing its opposite corners
  // 16 and 18 shows that it has no extent.
  ASSERT_EQ(v.size(), 4u * 4 + 4);
  EXPECT_EQ(v[16].position, v[18].position) << "a zero-size band";
  text->OnPointerClickAt({v[16].position.x + 0.5f, v[16].position.y + 0.5f});
  EXPECT_EQ(Clicks(), "");
}

TEST_F(UITextTest, PictureSitsOnItsPlaceholderLoweredByItsOffset) {
  UIText* text = Label("a<quad a=UI s=sword size=24 h=20 c=1 o=3 />b", 300, 100);
  Frames(3);
  ASSERT_EQ(text->imageInfos().size(), 1u);
  const auto& info = text->imageInfos()[0];
  // The whole tag becomes one placeholder character, here the second one, so its quad starts at
  // vertex 4.
  EXPECT_EQ(info.vertexIndex, 4);
  EXPECT_EQ(info.atlasName, "UI");
  EXPECT_EQ(info.spriteName, "sword");
  // size gives the placeholder's side, 24 both ways; h gives the picture's own height, 20, checked
  // on the child below.
  EXPECT_FLOAT_EQ(info.rightBottomVertex.x - info.leftTopVertex.x, 24);  // the layout's square
  EXPECT_FLOAT_EQ(info.leftTopVertex.y - info.rightBottomVertex.y, 24);
  const auto& v = text->mesh().vertices;
  // All four corners share one point, so the placeholder takes up room in the line but draws
  // nothing.
  for (int k = 1; k < 4; ++k) EXPECT_EQ(v[static_cast<std::size_t>(4 + k)].position, v[4].position) << "collapsed";

  ASSERT_EQ(text->imagePool().size(), 1u);
  qz::UIGifImage* gif = text->imagePool()[0];
  EXPECT_EQ(gif->gameObject()->name(), "Image");
  EXPECT_TRUE(gif->enabled());
  engine::ui::Image* image = gif->image();
  ASSERT_NE(image->sprite(), nullptr);
  EXPECT_EQ(image->sprite()->name(), "sword");
  // The picture must not catch touches, or it would hide the label beneath it from taps.
  EXPECT_FALSE(image->raycastTarget());
  engine::RectTransform* rect = gif->gameObject()->rectTransform();
  EXPECT_EQ(rect->sizeDelta(), (Vector2{24, 20}));
  EXPECT_EQ(rect->anchorMin(), (Vector2{0, 0}));  // the text's pivot
  // Half the width of 24 to the right of the placeholder's left edge, which centres the picture.
  EXPECT_FLOAT_EQ(rect->anchoredPosition().x, info.leftTopVertex.x + 12);
  // Half the height of 20 above the placeholder's lower edge, then 3 down for o=3.
  EXPECT_FLOAT_EQ(rect->anchoredPosition().y, info.rightBottomVertex.y + 10 - 3);

  // A text with no pictures keeps the child for later, disabled.
  text->set_text("plain");
  Frames(3);
  // The child stays in the pool, so gif and image are still valid pointers here.
  ASSERT_EQ(text->imagePool().size(), 1u);
  EXPECT_FALSE(gif->enabled());
  EXPECT_FALSE(image->enabled());
}

TEST_F(UITextTest, AnimatedPictureCyclesItsFramesAndSkipsMissingOnes) {
  auto object = engine::GameObject::Create("gif", canvasObject_->transform(), true);
  auto* gif = object->AddComponent<qz::UIGifImage>();
  gif->SetSprite("UI", "smile", 3);
  ASSERT_EQ(gif->sprites.size(), 3u);
  std::vector<std::string> shown;
  for (int frame = 0; frame < 40; ++frame) {  // 1.33 s at 30 frames a second
    loop_->Step();
    std::string name = gif->image()->sprite() ? gif->image()->sprite()->name() : "-";
    // Only changes are stored, so the test checks the order and the wrap back to the first frame
    // without fixing the exact time for each.
    if (shown.empty() || shown.back() != name) shown.push_back(name);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"smile", "smile1", "smile2", "smile", "smile1"}));

  // Through a label: the tag's frame count reaches its picture.
  UIText* text = Label("<quad a=UI s=smile size=20 h=20 c=3 o=0 />", 300, 100);
  Frames(3);
  ASSERT_EQ(text->imagePool().size(), 1u);
  EXPECT_EQ(text->imagePool()[0]->sprites.size(), 3u);

  gif->SetSprite("UI", "smile", 5);  // smile3 and smile4 are missing
  // The three frames that exist are kept: smile, smile1 and smile2.
  EXPECT_EQ(gif->sprites.size(), 3u);
  gif->SetSprite("UI", "smile", 1);
  // One frame is a still picture: the frame list is emptied, which ends the cycling, and the
  // sprite goes straight to the image.
  EXPECT_TRUE(gif->sprites.empty());
  EXPECT_EQ(gif->image()->sprite()->name(), "smile");
  gif->SetSprite("None", "smile", 1);
  // An unknown atlas clears the picture instead of leaving the previous sprite on show.
  EXPECT_EQ(gif->image()->sprite(), nullptr);
}

TEST_F(UITextTest, TouchFilterLetsOnlyLinksTakeTouches) {
  UIText* text = Label("plain words <url=v>link</url>", 400, 60);
  Frames(1);
  ASSERT_EQ(text->urlInfos()[0].rects.size(), 1u);
  Vector2 onLink = Centre(text->urlInfos()[0].rects[0]);
  // On the same line but over the plain words, so only the x decides between hit and miss.
  Vector2 offLink{10, onLink.y};
  // Goes through the event system, so it covers the way the filter is consulted and not just the
  // filter's own answer.
  auto hits = [&](Vector2 p) {
    for (const auto& hit : EventSystem::RaycastAll(p))
      if (hit.gameObject == text->gameObject()) return true;
    return false;
  };
  // With the filter off, the whole label takes touches.
  EXPECT_TRUE(hits(offLink));
  EXPECT_TRUE(hits(onLink));
  text->raycastFilter = true;
  EXPECT_FALSE(hits(offLink));
  EXPECT_TRUE(hits(onLink));
  text->set_text("no links at all");
  // The old rectangles go when the new text is laid out, so the spot where the link was no longer
  // counts.
  Frames(1);
  EXPECT_FALSE(hits(offLink));
  EXPECT_FALSE(text->IsRaycastLocationValid(onLink));
}

TEST_F(UITextTest, PictureAttributeThatIsNotAPlainNumberIsAFormatError) {
  // Starts with an empty text, so that the only parsing that can throw is inside the loop.
  UIText* text = Label("", 300, 100);
  // In turn: a percent sign in size, a fraction in c, a percent sign in o.
  for (const char* bad : {"<quad a=UI s=x size=10% h=1 c=1 o=0 />", "<quad a=UI s=x size=10 h=1 c=1.5 o=0 />",
                          "<quad a=UI s=x size=10 h=1 c=1 o=2% />"})
    EXPECT_THROW(text->set_text(bad), std::invalid_argument) << bad;
}

TEST_F(UITextTest, ScriptsSetTheTextAndTheFilterAndTapALink) {
  UIText* text = Label("", 400, 60);
  text->gameObject()->set_name("chat");
  Frames(1);
  // The script uses the bound properties: writing text parses the tags, and reading it back gives
  // the shown text without them.
  lua_->luaState()->DoString(R"(
      local label = Engine.GameObject.Find("chat"):GetComponent(UIText)
      label.text = "go <url=shop:1>shop</url>"
      label.raycastFilter = true
      shown = label.text)",
                             "test");
  EXPECT_EQ(LuaGlobal("shown").ToString(), "go shop");
  EXPECT_TRUE(text->raycastFilter);
  // The link needs its rectangle before its centre can be written into the next script.
  Frames(1);
  Vector2 onLink = Centre(text->urlInfos()[0].rects[0]);
  // The coordinates are pasted in as numbers. (1, 1) is the label's lower left corner, away from
  // the link, and the click goes through the bound OnPointerClick instead of scripted input.
  lua_->luaState()->DoString("local label = Engine.GameObject.Find('chat'):GetComponent(UIText)\n"
                             "valid = label:IsRaycastLocationValid(" + std::to_string(onLink.x) + ", " +
                                 std::to_string(onLink.y) + ")\n"
                             "outside = label:IsRaycastLocationValid(1, 1)\n"
                             "label:OnPointerClick(" + std::to_string(onLink.x) + ", " + std::to_string(onLink.y) + ")",
                             "test");
  EXPECT_EQ(LuaGlobal("valid").ToString(), "true");
  EXPECT_EQ(LuaGlobal("outside").ToString(), "false");
  EXPECT_EQ(Clicks(), "shop:1");
}

TEST_F(UITextTest, TapWithoutTheScriptsFunctionDoesNothing) {
  UIText* text = Label("<url=v>link</url>", 400, 60);
  Frames(1);
  // Removes the whole table, so the lookup of the dotted name already finds nothing at its first
  // part.
  lua_->luaState()->DoString("TextParse = nil", "test");
  // Starts capturing before the tap, so a failed call would show up in the log.
  testsupport::LogCapture log;
  text->OnPointerClickAt(Centre(text->urlInfos()[0].rects[0]));
  EXPECT_FALSE(log.Contains("failed"));
}

}  // namespace
