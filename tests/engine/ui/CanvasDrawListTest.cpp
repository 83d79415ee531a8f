/*
 * Builds small canvas trees, runs one Update and then flattens them with CanvasDrawList::Build,
 * checking the order and the render state of the commands that come out. Commands are matched to
 * graphics by the address of the mesh they point to, not by a name or an index. Build comes after
 * Update throughout, so the list is read from a scene whose meshes and placements are up to date.
 */
#include "engine/ui/CanvasDrawList.h"
#include "engine/Texture2D.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/Mask.h"
#include "engine/ui/UITestScene.h"

namespace {

using engine::render::PixelRect;
using engine::render::StencilOp;
using namespace engine::ui;

class CanvasDrawListTest : public uitest::UITestScene {};

// The overlay canvas is made after the fixture's but has order -1, so it must come out first: sort
// order decides, not creation order. Inside one canvas the earlier sibling is drawn first, and a
// later one covers it.
TEST_F(CanvasDrawListTest, CanvasesInSortOrderGraphicsInHierarchyOrder) {
  auto second = engine::GameObject::Create("Overlay", nullptr, true);
  second->AddComponent<Canvas>()->set_sortOrder(-1);
  auto* back = Add("back", 0, 0, 10, 10)->AddComponent<Image>();
  auto* front = Add("front", 0, 0, 10, 10)->AddComponent<Image>();
  auto overlayChild = engine::GameObject::Create("o", second->transform(), true);
  auto* overlay = overlayChild->AddComponent<Image>();
  Update();
  auto list = CanvasDrawList::Build();
  ASSERT_EQ(list.canvases.size(), 2u);
  EXPECT_EQ(list.canvases[0].sortOrder, -1);
  ASSERT_EQ(list.canvases[0].commands.size(), 1u);
  EXPECT_EQ(list.canvases[0].commands[0].mesh, &overlay->mesh());
  ASSERT_EQ(list.canvases[1].commands.size(), 2u);
  EXPECT_EQ(list.canvases[1].commands[0].mesh, &back->mesh());
  EXPECT_EQ(list.canvases[1].commands[1].mesh, &front->mesh());
}

TEST_F(CanvasDrawListTest, CanvasGroupAlphaMultipliesDownUnlessIgnored) {
  auto* outer = Add("outer", 0, 0, 100, 100);
  outer->AddComponent<CanvasGroup>()->set_alpha(0.5f);
  auto* inner = Add("inner", 0, 0, 50, 50, outer);
  inner->AddComponent<CanvasGroup>()->set_alpha(0.5f);
  inner->AddComponent<Image>();
  auto* alone = Add("alone", 0, 0, 50, 50, outer);
  auto* ignoring = alone->AddComponent<CanvasGroup>();
  ignoring->set_alpha(0.8f);
  ignoring->set_ignoreParentGroups(true);
  alone->AddComponent<Image>();
  Update();
  auto commands = CanvasDrawList::Build().canvases.at(0).commands;
  ASSERT_EQ(commands.size(), 2u);
  // 0.5 of the outer group times 0.5 of the inner gives 0.25. The second image keeps its own 0.8,
  // where multiplying through would give 0.4. The outer object has no graphic, so it adds no
  // command.
  EXPECT_FLOAT_EQ(commands[0].alpha, 0.25f);
  EXPECT_FLOAT_EQ(commands[1].alpha, 0.8f);
}

TEST_F(CanvasDrawListTest, RectMaskScissorsAndLeavesOutGraphicsWhollyOutside) {
  auto* clip = Add("clip", 10, 10, 100, 50);
  clip->AddComponent<RectMask2D>();
  // Placed from the clip's corner at (10, 10), this spans x 60 to 160 while the clip ends at 110.
  // It is still drawn and left to the scissor to cut. The next image starts at x 210, wholly past
  // the edge, and gets no command.
  auto* inside = Add("inside", 50, 20, 100, 10, clip)->AddComponent<Image>();
  Add("outside", 200, 0, 10, 10, clip)->AddComponent<Image>();
  // Same spot as the image that was left out, but opting out of masking lifts both effects: it is
  // drawn, and without a scissor.
  auto* unmasked = Add("unmasked", 200, 0, 10, 10, clip)->AddComponent<Image>();
  unmasked->set_maskable(false);
  Update();
  auto commands = CanvasDrawList::Build().canvases.at(0).commands;
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].mesh, &inside->mesh());
  EXPECT_EQ(commands[0].scissor, (PixelRect{10, 10, 100, 50}));
  EXPECT_EQ(commands[1].mesh, &unmasked->mesh());
  EXPECT_FALSE(commands[1].scissor.has_value());
}

TEST_F(CanvasDrawListTest, StencilMaskWritesTestsAndErasesAroundItsChildren) {
  auto* maskObject = Add("mask", 0, 0, 100, 100);
  auto* maskImage = maskObject->AddComponent<Image>();
  maskObject->AddComponent<Mask>()->set_showMaskGraphic(false);
  auto* nested = Add("nested", 0, 0, 50, 50, maskObject);
  nested->AddComponent<Image>();
  nested->AddComponent<Mask>();
  auto* leaf = Add("leaf", 0, 0, 20, 20, nested)->AddComponent<Image>();
  Update();
  auto commands = CanvasDrawList::Build().canvases.at(0).commands;
  // Two writes going in, the leaf, then two erases coming out in reverse order, so the inner level
  // is gone before the outer one is erased.
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_EQ(commands[0].mesh, &maskImage->mesh());
  EXPECT_EQ(commands[0].stencilOp, StencilOp::WriteMask);
  EXPECT_EQ(commands[0].stencilLevel, 1);
  EXPECT_FALSE(commands[0].writeColour);
  EXPECT_EQ(commands[1].stencilOp, StencilOp::WriteMask);
  EXPECT_EQ(commands[1].stencilLevel, 2);
  EXPECT_EQ(commands[1].stencilOp, StencilOp::WriteMask);
  EXPECT_TRUE(commands[1].writeColour);
  EXPECT_EQ(commands[2].mesh, &leaf->mesh());
  // The leaf sits under both masks, so it must match level 2, the depth of the innermost one.
  EXPECT_EQ(commands[2].stencilOp, StencilOp::TestEqual);
  EXPECT_EQ(commands[2].stencilLevel, 2);
  EXPECT_EQ(commands[3].stencilOp, StencilOp::EraseMask);
  EXPECT_EQ(commands[3].stencilLevel, 2);
  EXPECT_EQ(commands[4].stencilOp, StencilOp::EraseMask);
  EXPECT_EQ(commands[4].mesh, &maskImage->mesh());
}

TEST_F(CanvasDrawListTest, TextsDrawWithTheirFontsAtlas) {
  auto* text = Add("label", 0, 0, 200, 40)->AddComponent<Text>();
  text->set_text("字");
  Update();
  auto commands = CanvasDrawList::Build().canvases.at(0).commands;
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].texture, Font::GetDefault()->texture());
  // One character makes one quad, hence 4 vertices.
  EXPECT_EQ(commands[0].mesh->vertices.size(), 4u);
  EXPECT_GT(commands[0].texture->applyCount(), 0u) << "the atlas pixels reached the texture";
}

TEST_F(CanvasDrawListTest, InactiveObjectsAndDisabledGraphicsAreNotDrawn) {
  auto* hidden = Add("hidden", 0, 0, 10, 10);
  hidden->AddComponent<Image>();
  hidden->SetActive(false);
  auto* off = Add("off", 0, 0, 10, 10)->AddComponent<Image>();
  off->set_enabled(false);
  Update();
  // The canvas keeps its entry with nothing to draw; at(0) would throw if it were dropped.
  EXPECT_TRUE(CanvasDrawList::Build().canvases.at(0).commands.empty());
}

}  // namespace
