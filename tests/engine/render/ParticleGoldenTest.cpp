/*
 * Simulates a seeded particle effect under a canvas for a fixed number of equal steps and compares
 * the drawn mesh with a stored picture. The system is stepped by hand, the frame loop then runs
 * once for the layout, and only after that is the mesh built and handed to the renderer as a
 * single command.
 */
#include <memory>

#include <gtest/gtest.h>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIGeometry.h"
#include "engine/render/RenderTestSupport.h"
#include "support/GoldenImage.h"

namespace {

// A hit spark: a seeded cone of particles that fall, shrink and fade, drawn
// after 12 frames of 1/30 s.
class ParticleGoldenTest : public rendertest::RenderTest {};

TEST_F(ParticleGoldenTest, ASeededSparkAtAFixedFrame) {
  engine::FrameLoop loop;
  // The screen size is global and is matched to the render target here, so that one canvas unit
  // can fall on one pixel.
  engine::Screen::SetResolution(kWidth, kHeight);
  auto canvas = engine::GameObject::Create("Canvas", nullptr, true);
  canvas->AddComponent<engine::ui::Canvas>();
  auto effect = engine::GameObject::Create("Spark", canvas->transform(), true);
  effect->rectTransform()->set_anchorMin({0, 0});
  effect->rectTransform()->set_anchorMax({0, 0});
  effect->rectTransform()->set_anchoredPosition({32, 12});
  auto* system = effect->AddComponent<engine::ParticleSystem>();
  // The ranges below are drawn at random, so the picture repeats only with a fixed seed.
  system->randomSeed = 42;
  system->duration = 1;
  system->loop = false;
  system->rateOverTime = 30;
  system->bursts = {{0, 12}};
  system->startLifetime = {0.4f, 0.8f};
  system->startSpeed = {40, 90};
  system->startSize = {3, 6};
  system->startRotation = {0, 90};
  system->startColor = {{1, 0.9f, 0.3f, 1}, {1, 0.4f, 0.1f, 1}, true};
  system->shape.type = engine::ParticleSystem::ShapeType::Cone;
  system->shape.angle = 35;
  system->shape.radius = 2;
  system->gravityModifier = 120;
  system->sizeOverLifetime = true;
  system->sizeAtEnd = 0.3f;
  system->colorOverLifetime = true;
  system->colorAtEnd = {1, 1, 1, 0};
  system->Play();
  // Twelve steps make 0.4 s, well inside the duration of 1 s and no longer than the shortest
  // lifetime.
  for (int frame = 0; frame < 12; ++frame) system->Simulate(1.0f / 30);
  // Stops before the comparison if too few particles are alive for the picture to mean anything.
  ASSERT_GT(system->particleCount(), 10);
  loop.Step();  // the canvas lays out its rectangle
  system->SetVerticesDirty();
  // The placement is read after the loop's step because the anchors resolve against the canvas
  // rectangle laid out there.
  system->UpdateGeometry(engine::ui::PlacementOf(*effect->transform()));
  auto frame = Draw(OneCanvas({Command(&system->mesh())}));
  EXPECT_TRUE(testsupport::MatchesGolden(frame, Golden("particle_spark"), {.channel = 8, .share = 0.01}));
  // The resolution outlives this test, so later tests in the same program must not inherit 64 x
  // 64.
  engine::Screen::SetResolution(1280, 720);
}

}  // namespace
