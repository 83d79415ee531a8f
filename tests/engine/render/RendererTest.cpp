/*
 * Draws small lists of commands into an offscreen target and checks single pixels, stored pictures
 * and the renderer's counters. Most tests build quads through the fixture, set the one piece of
 * command state under test, such as blending, scissor, stencil or material, and read the frame
 * back. The batching tests skip the read-back and look only at how many draw calls the commands
 * became. Sample points sit just inside and outside an edge where the exact coverage matters.
 */
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "engine/Material.h"
#include "engine/Texture2D.h"
#include "engine/render/BuiltinShaders.h"
#include "support/GoldenImage.h"
#include "support/TestSupport.h"

namespace {

using engine::Color32;
using engine::render::DrawCommand;
using engine::render::PixelRect;
using engine::render::StencilOp;
using rendertest::PixelAt;

class RendererTest : public rendertest::RenderTest {};

// Compares channel by channel. The default tolerance of 1 absorbs rounding in blending; callers
// pass 0 where the colour should come through exactly.
void ExpectNear(Color32 actual, Color32 expected, int tolerance = 1) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
  EXPECT_NEAR(actual.a, expected.a, tolerance);
}

TEST_F(RendererTest, EmptyListShowsTheClearColour) {
  auto frame = Draw(OneCanvas({}, {0.2f, 0.4f, 0.6f, 1}));
  // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153. Opposite corners are read to show that the clear
  // reaches the whole target.
  ExpectNear(PixelAt(frame, 0, 0), {51, 102, 153, 255});
  ExpectNear(PixelAt(frame, 63, 63), {51, 102, 153, 255});
  EXPECT_EQ(renderer_->lastFrame().drawCalls, 0);
}

TEST_F(RendererTest, SolidQuadCoversExactlyItsPixels) {
  // The quad spans x 8 to 39 and y 16 to 23; its far edges, 8 + 32 = 40 and 16 + 8 = 24, are
  // exclusive.
  auto frame = Draw(OneCanvas({Command(Quad(8, 16, 32, 8, {255, 0, 0, 255}))}));
  ExpectNear(PixelAt(frame, 8, 16), {255, 0, 0, 255}, 0);
  ExpectNear(PixelAt(frame, 39, 23), {255, 0, 0, 255}, 0);
  ExpectNear(PixelAt(frame, 7, 16), {0, 0, 0, 255}, 0);
  ExpectNear(PixelAt(frame, 40, 16), {0, 0, 0, 255}, 0);
  ExpectNear(PixelAt(frame, 8, 24), {0, 0, 0, 255}, 0);  // y counts from the bottom
  EXPECT_TRUE(testsupport::MatchesGolden(frame, Golden("solid_quad")));
}

TEST_F(RendererTest, VertexColoursAreInterpolated) {
  auto* mesh = Quad(0, 0, 64, 64);
  // Quad returns a pointer to const, but the mesh the fixture owns is not const, so casting and
  // writing is well defined. The colours must be set before Draw. They go bottom left, top left,
  // top right, bottom right.
  auto& vertices = const_cast<engine::ui::UIMesh*>(mesh)->vertices;
  vertices[0].color = {255, 0, 0, 255};
  vertices[1].color = {0, 255, 0, 255};
  vertices[2].color = {0, 0, 255, 255};
  vertices[3].color = {255, 255, 255, 255};
  auto frame = Draw(OneCanvas({Command(mesh)}));
  // The pixel's centre lies half a pixel in from the red corner, so the other corners add a little
  // and the colour is not pure red.
  ExpectNear(PixelAt(frame, 0, 0), {251, 4, 4, 255}, 6);
  EXPECT_TRUE(testsupport::MatchesGolden(frame, Golden("vertex_colours")));
}

TEST_F(RendererTest, TexturedQuadShowsTheTextureUpright) {
  auto texture = rendertest::PatternTexture(8, 8);
  auto frame = Draw(OneCanvas({Command(Quad(0, 0, 64, 64), texture)}));
  // Texture row 0 is the bottom row of the picture, as mesh y 0 is.
  ExpectNear(PixelAt(frame, 0, 0), {0, 0, 40, 255}, 0);
  // Each texel covers 8 x 8 pixels. This is texel (7, 0): red at its maximum, and an odd
  // coordinate sum, which gives blue 200.
  ExpectNear(PixelAt(frame, 63, 0), {255, 0, 200, 255}, 0);
  ExpectNear(PixelAt(frame, 0, 63), {0, 255, 200, 255}, 0);
  EXPECT_TRUE(testsupport::MatchesGolden(frame, Golden("textured_quad")));
}

TEST_F(RendererTest, TextureRectanglesSelectPartsOfTheTexture) {
  auto texture = rendertest::PatternTexture(8, 8);
  // The uv area runs from 0.5 to 1 on both axes, which selects texels 4 to 7 and again gives each
  // of them 8 pixels. Texel 4 has 4 * 255 / 7 = 145 in red and green.
  auto frame = Draw(OneCanvas({Command(Quad(0, 0, 32, 32, {255, 255, 255, 255}, {0.5f, 0.5f, 0.5f, 0.5f}), texture)}));
  ExpectNear(PixelAt(frame, 0, 0), {145, 145, 40, 255}, 0);    // texel (4, 4)
  ExpectNear(PixelAt(frame, 31, 31), {255, 255, 40, 255}, 0);  // texel (7, 7)
}

TEST_F(RendererTest, AlphaBlendsOverWhatIsBelowAndKeepsTheFrameOpaque) {
  auto frame =
      Draw(OneCanvas({Command(Quad(0, 0, 64, 64, {0, 0, 255, 255})), Command(Quad(0, 0, 32, 64, {255, 0, 0, 128}))}));
  // An alpha of 128 / 255 is about 0.502, leaving 128 red and 127 blue. Alpha has to stay 255:
  // blending it with the same factors as the colour would give about 191.
  ExpectNear(PixelAt(frame, 10, 10), {128, 0, 127, 255});
  ExpectNear(PixelAt(frame, 50, 10), {0, 0, 255, 255});
}

TEST_F(RendererTest, ACommandWithoutBlendingReplacesThePixelsAndTheNextBlendsAgain) {
  DrawCommand below = Command(Quad(0, 0, 64, 64, {0, 0, 255, 255}));
  DrawCommand copied = Command(Quad(0, 0, 32, 64, {255, 0, 0, 128}));
  copied.blend = false;
  DrawCommand blended = Command(Quad(0, 32, 64, 32, {0, 255, 0, 128}));
  // The three quads overlap in part: (10, 10) shows the copied quad alone, (50, 10) the untouched
  // blue, and (50, 50) green blended over blue. The last shows that blending was switched back on
  // after the copy.
  auto frame = Draw(OneCanvas({below, copied, blended}));
  EXPECT_EQ(PixelAt(frame, 10, 10), (Color32{255, 0, 0, 128})) << "colour and alpha as drawn";
  ExpectNear(PixelAt(frame, 50, 10), {0, 0, 255, 255});
  ExpectNear(PixelAt(frame, 50, 50), {0, 128, 127, 255});
  EXPECT_EQ(renderer_->lastFrame().drawCalls, 3) << "blending splits batches";
}

TEST_F(RendererTest, CanvasGroupAlphaMultipliesTheVertexAlpha) {
  DrawCommand faded = Command(Quad(0, 0, 64, 64, {255, 255, 255, 128}));
  faded.alpha = 0.5f;
  auto frame = Draw(OneCanvas({faded}));
  // Both alphas multiply: 128 / 255 * 0.5 is about 0.25, so white over black gives 64.
  ExpectNear(PixelAt(frame, 5, 5), {64, 64, 64, 255});
  DrawCommand hidden = Command(Quad(0, 0, 64, 64));
  hidden.alpha = 0;
  frame = Draw(OneCanvas({hidden}, {0, 1, 0, 1}));
  // With a group alpha of 0 the clear colour has to come through unchanged, even though the quad
  // itself is opaque white.
  ExpectNear(PixelAt(frame, 5, 5), {0, 255, 0, 255}, 0);
}

// Overlaps an opaque quad, one made translucent by its vertex colour and a textured one faded by
// group alpha, so the picture depends on both kinds of transparency and on the drawing order.
TEST_F(RendererTest, BlendingGolden) {
  auto texture = rendertest::PatternTexture(4, 4);
  DrawCommand group = Command(Quad(16, 16, 40, 40, {255, 255, 255, 255}), texture);
  group.alpha = 0.6f;
  auto frame = Draw(OneCanvas(
      {Command(Quad(4, 4, 40, 40, {0, 200, 255, 255})), Command(Quad(10, 30, 50, 20, {255, 80, 0, 100})), group}));
  EXPECT_TRUE(testsupport::MatchesGolden(frame, Golden("alpha_blending")));
}

TEST_F(RendererTest, ScissorClipsToItsRectangle) {
  DrawCommand clipped = Command(Quad(0, 0, 64, 64, {255, 255, 0, 255}));
  // Covers x 10 to 39 and y 20 to 24, counted from the bottom left as mesh positions are. The
  // samples below sit on the first and last pixel inside and just beyond the left and top edges.
  clipped.scissor = PixelRect{10, 20, 30, 5};
  auto frame = Draw(OneCanvas({clipped}));
  ExpectNear(PixelAt(frame, 10, 20), {255, 255, 0, 255}, 0);
  ExpectNear(PixelAt(frame, 39, 24), {255, 255, 0, 255}, 0);
  ExpectNear(PixelAt(frame, 9, 20), {0, 0, 0, 255}, 0);
  ExpectNear(PixelAt(frame, 10, 25), {0, 0, 0, 255}, 0);
  EXPECT_TRUE(testsupport::MatchesGolden(frame, Golden("scissor")));
}

// A mask at level 1 and a nested one at level 2: clipped graphics show only
// where every mask around them drew, and after the masks end nothing clips.
TEST_F(RendererTest, StencilMasksNestAndEnd) {
  // Masks leave writeColour off so that they change only the stencil. Clipped graphics pass true
  // to be seen.
  auto mask = [&](const engine::ui::UIMesh* mesh, StencilOp op, std::uint8_t level, bool show = false) {
    DrawCommand command = Command(mesh);
    command.stencilOp = op;
    command.stencilLevel = level;
    command.writeColour = show;
    return command;
  };
  auto* outer = Quad(0, 0, 40, 40);
  auto* inner = Quad(20, 20, 40, 40);
  // The order carries the meaning: a mask is written before the graphics that test its level, and
  // masks are erased from the innermost outwards. The red quad is drawn before the inner mask
  // exists, so it fills the whole outer square.
  auto frame = Draw(OneCanvas({
      mask(outer, StencilOp::WriteMask, 1),
      mask(Quad(0, 0, 64, 64, {255, 0, 0, 255}), StencilOp::TestEqual, 1, true),
      mask(inner, StencilOp::WriteMask, 2),
      mask(Quad(0, 0, 64, 64, {0, 255, 0, 255}), StencilOp::TestEqual, 2, true),
      mask(inner, StencilOp::EraseMask, 2),
      mask(outer, StencilOp::EraseMask, 1),
      Command(Quad(60, 0, 4, 4, {0, 0, 255, 255})),
  }));
  ExpectNear(PixelAt(frame, 5, 5), {255, 0, 0, 255}, 0);    // outer mask only
  // The masks overlap from 20 to 39 on both axes. Red was drawn here first at level 1, then green
  // covered it at level 2.
  ExpectNear(PixelAt(frame, 30, 30), {0, 255, 0, 255}, 0);  // both masks
  ExpectNear(PixelAt(frame, 50, 50), {0, 0, 0, 255}, 0);    // inner mask outside the outer one
  // This last quad keeps the command's default stencil state and lies outside both masks, so it
  // shows only if no clipping is left over.
  ExpectNear(PixelAt(frame, 61, 1), {0, 0, 255, 255}, 0);   // after the masks
  EXPECT_TRUE(testsupport::MatchesGolden(frame, Golden("stencil_masks")));
}

TEST_F(RendererTest, MaskFollowsItsTexturesShape) {
  // A 2 x 1 mask texture: opaque left half, transparent right half.
  auto shape = engine::Texture2D::Create(2, 1);
  shape->SetPixels32(std::vector<Color32>{{255, 255, 255, 255}, {255, 255, 255, 0}});
  shape->set_filterMode(engine::FilterMode::Point);
  shape->Apply();
  // The quad's geometry covers the whole frame, so only the texture's alpha can keep the right
  // half out of the mask. Without that test the white quad would also show at (50, 10).
  DrawCommand write = Command(Quad(0, 0, 64, 64), shape);
  write.stencilOp = StencilOp::WriteMask;
  write.stencilLevel = 1;
  write.writeColour = false;
  DrawCommand clipped = Command(Quad(0, 0, 64, 64, {255, 255, 255, 255}));
  clipped.stencilOp = StencilOp::TestEqual;
  clipped.stencilLevel = 1;
  auto frame = Draw(OneCanvas({write, clipped}));
  ExpectNear(PixelAt(frame, 10, 10), {255, 255, 255, 255}, 0);
  ExpectNear(PixelAt(frame, 50, 10), {0, 0, 0, 255}, 0);
}

// One row of the batching table. The texture indices run from 0 to 2, and scissored is either
// empty, for no clipping at all, or holds one entry per command.
struct BatchCase {
  const char* name;
  std::vector<int> textures;  // which of three textures each command uses
  std::vector<bool> scissored;
  int drawCalls;
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class RendererBatchTest : public RendererTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(RendererBatchTest, ConsecutiveCommandsOfOneStateShareADrawCall) {
  const BatchCase& test = GetParam();
  // Three separate objects with equal contents, so batches have to split by which texture is used
  // and not by how it looks.
  std::shared_ptr<engine::Texture2D> textures[3] = {rendertest::PatternTexture(2, 2), rendertest::PatternTexture(2, 2),
                                                    rendertest::PatternTexture(2, 2)};
  std::vector<DrawCommand> commands;
  for (std::size_t i = 0; i < test.textures.size(); ++i) {
    DrawCommand command = Command(Quad(static_cast<float>(i), 0, 4, 4), textures[test.textures[i]]);
    // The check for empty comes first, so that scissored[i] is not read when the row has no
    // entries.
    if (!test.scissored.empty() && test.scissored[i]) command.scissor = PixelRect{0, 0, 32, 32};
    commands.push_back(command);
  }
  renderer_->Render(OneCanvas(commands), *target_);
  EXPECT_EQ(renderer_->lastFrame().drawCalls, test.drawCalls);
  // The command count is what was submitted, however few draw calls it was merged into.
  EXPECT_EQ(renderer_->lastFrame().commands, static_cast<int>(test.textures.size()));
}

// Only neighbours merge: 0, 0, 1, 1, 1, 2 has three runs and takes three calls, while 0, 1, 0, 1
// takes four. The quads overlap, so grouping them by texture would change which one ends up on
// top.
INSTANTIATE_TEST_SUITE_P(Batches, RendererBatchTest,
                         ::testing::Values(BatchCase{"OneTexture", {0, 0, 0, 0, 0}, {}, 1},
                                           BatchCase{"Runs", {0, 0, 1, 1, 1, 2}, {}, 3},
                                           BatchCase{"Alternating", {0, 1, 0, 1}, {}, 4},
                                           BatchCase{"ClipSplits", {0, 0, 0, 0}, {false, false, true, true}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RendererTest, DifferentMaterialsSplitBatchesAndAlphaDoesNot) {
  auto material = engine::Material::Create();
  DrawCommand a = Command(Quad(0, 0, 4, 4));
  DrawCommand b = Command(Quad(4, 0, 4, 4));
  b.alpha = 0.5f;
  DrawCommand c = Command(Quad(8, 0, 4, 4));
  c.material = material;
  // a and b share a call although their alpha differs, and c needs its own for its material, which
  // makes 2.
  renderer_->Render(OneCanvas({a, b, c}), *target_);
  EXPECT_EQ(renderer_->lastFrame().drawCalls, 2);
}

TEST_F(RendererTest, SpotlightMaterialOpensAHoleAtItsCentre) {
  auto spotlight = engine::Material::Create(std::string(engine::render::BuiltinShaders::kSpotlight));
  // Centre and radius are in the same units as the mesh positions here. (50, 50) is about 42 away
  // from the centre, well outside the radius of 10.
  spotlight->SetVector("_Center", {20, 20, 0, 0});
  spotlight->SetFloat("_Radius", 10);
  DrawCommand overlay = Command(Quad(0, 0, 64, 64, {0, 0, 0, 200}));
  overlay.material = spotlight;
  auto frame = Draw(OneCanvas({overlay}, {1, 1, 1, 1}));
  ExpectNear(PixelAt(frame, 20, 20), {255, 255, 255, 255}, 0);  // inside the hole
  // Black at alpha 200 / 255 leaves about 22 % of the white: 55.
  ExpectNear(PixelAt(frame, 50, 50), {55, 55, 55, 255});        // the overlay
  EXPECT_TRUE(testsupport::MatchesGolden(frame, Golden("spotlight")));

  // The command still holds this same material, so the second frame has to pick up the changed
  // value.
  spotlight->SetFloat("_Radius", 1000);  // shows everything
  frame = Draw(OneCanvas({overlay}, {1, 1, 1, 1}));
  ExpectNear(PixelAt(frame, 50, 50), {255, 255, 255, 255}, 0);
}

TEST_F(RendererTest, UnknownShaderDrawsAsDefaultWithOneWarning) {
  testsupport::LogCapture log;
  auto material = engine::Material::Create("Custom/Nothing");
  DrawCommand command = Command(Quad(0, 0, 64, 64, {0, 255, 0, 255}));
  command.material = material;
  // Drawn twice so that the count of one shows the warning is not repeated for every frame.
  Draw(OneCanvas({command}));
  auto frame = Draw(OneCanvas({command}));
  ExpectNear(PixelAt(frame, 5, 5), {0, 255, 0, 255}, 0);
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1u);
  EXPECT_TRUE(log.Contains("Custom/Nothing"));
}

TEST_F(RendererTest, MeshWithAnIndexPastItsVerticesIsNotDrawn) {
  testsupport::LogCapture log;
  // A copy on the stack: the command holds only a plain pointer, so the mesh must live until Draw
  // returns.
  engine::ui::UIMesh broken = *Quad(0, 0, 64, 64, {255, 0, 0, 255});
  // Adds a complete third triangle, 7, 0, 1, so the index count stays a multiple of three and only
  // the value 7 is wrong. Four vertices allow 0 to 3.
  broken.indices.push_back(7);
  broken.indices.push_back(0);
  broken.indices.push_back(1);
  auto frame = Draw(OneCanvas({Command(&broken), Command(Quad(0, 0, 8, 8, {0, 0, 255, 255}))}));
  // The whole mesh is left out, its two valid triangles included, while the command after it still
  // draws.
  ExpectNear(PixelAt(frame, 30, 30), {0, 0, 0, 255}, 0);
  ExpectNear(PixelAt(frame, 2, 2), {0, 0, 255, 255}, 0);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "past its 4 vertices"));
}

TEST_F(RendererTest, CanvasesDrawInTheirOrder) {
  engine::render::DrawList list;
  // Built by hand because OneCanvas makes a single canvas. The second canvas covers the left half,
  // so green there and red on the right show that it was drawn on top.
  list.canvases.push_back({0, {Command(Quad(0, 0, 64, 64, {255, 0, 0, 255}))}});
  list.canvases.push_back({5, {Command(Quad(0, 0, 32, 64, {0, 255, 0, 255}))}});
  auto frame = Draw(list);
  ExpectNear(PixelAt(frame, 10, 10), {0, 255, 0, 255}, 0);
  ExpectNear(PixelAt(frame, 40, 10), {255, 0, 0, 255}, 0);
}

}  // namespace
