/*
 * Steps particle systems by hand and checks the particles they hold, the mesh made from them and
 * their place in the canvas draw list. The fixture puts a system on the test scene with a fixed
 * seed, so random values repeat from run to run. A test sets its fields, calls Play and then
 * simulates in fixed steps. Tests that look at the mesh or the draw list call Update after
 * simulating, so that the geometry is rebuilt first.
 */
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/ui/CanvasDrawList.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/UITestScene.h"

namespace {

using engine::ParticleSystem;

// Systems that live long and emit straight from a point, stepped by hand in
// frames of 0.1 s.
class ParticleSystemTest : public uitest::UITestScene {
 protected:
  // Particles live for 10 s, longer than the runs that keep this lifetime, so none dies and the
  // count equals the number emitted: 10 a second plus bursts.
  ParticleSystem* System(std::uint32_t seed = 1) {
    auto* system = Add("Effect", 100, 100, 10, 10)->AddComponent<ParticleSystem>();
    system->randomSeed = seed;
    system->startLifetime = 10;
    system->rateOverTime = 10;
    system->duration = 5;
    return system;
  }
  static void Run(ParticleSystem* system, double seconds) {
    // Adding a half rounds to the nearest frame. If 1.8 * 10 came out slightly under 18, plain
    // truncation would lose a step.
    for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) system->Simulate(0.1f);
  }
};

TEST_F(ParticleSystemTest, TheSameSeedGivesTheSameParticles) {
  auto setUp = [&](std::uint32_t seed) {
    ParticleSystem* system = System(seed);
    // A pair is a range from which each particle draws its own value, so these fields make the
    // result depend on the seed.
    system->startSpeed = {1, 50};
    system->startSize = {2, 8};
    system->startRotation = {0, 360};
    system->shape.type = ParticleSystem::ShapeType::Cone;
    system->Play();
    Run(system, 2);
    return system;
  };
  ParticleSystem* a = setUp(7);
  ParticleSystem* b = setUp(7);
  ParticleSystem* c = setUp(8);
  // Two seconds at 10 a second give 20. The count is asserted because the loop below indexes that
  // many.
  ASSERT_EQ(a->particleCount(), 20);
  ASSERT_EQ(b->particleCount(), 20);
  for (int i = 0; i < 20; ++i) {
    const auto &p = a->particles()[static_cast<std::size_t>(i)], &q = b->particles()[static_cast<std::size_t>(i)];
    EXPECT_EQ(p.position, q.position);
    EXPECT_EQ(p.size, q.size);
    EXPECT_EQ(p.rotation, q.rotation);
  }
  EXPECT_NE(a->particles()[0].position, c->particles()[0].position);
}

TEST_F(ParticleSystemTest, RandomBetweenTwoStaysInRange) {
  ParticleSystem* system = System();
  system->startLifetime = {2, 4};
  system->startSize = {3, 5};
  // The shortest lifetime is 2 s, so the ten particles of this one second are still there to be
  // looked at.
  system->Play();
  Run(system, 1);
  std::set<float> sizes;
  for (const auto& p : system->particles()) {
    EXPECT_GE(p.lifetime, 2);
    EXPECT_LE(p.lifetime, 4);
    EXPECT_GE(p.size, 3);
    EXPECT_LE(p.size, 5);
    sizes.insert(p.size);
  }
  // Being in range would also hold for one constant size. More than five different sizes among ten
  // particles show a draw for each.
  EXPECT_GT(sizes.size(), 5u);
}

// One row of the emission table: how the system is set up, how long it runs and how many particles
// must then exist.
struct EmissionCase {
  const char* name;
  bool loop;
  float delay;
  double seconds;
  int expected;
};

class ParticleEmission : public ParticleSystemTest, public ::testing::WithParamInterface<EmissionCase> {};

TEST_P(ParticleEmission, RateBurstsDelayAndCycles) {
  ParticleSystem* system = System();
  system->duration = 1;
  system->loop = GetParam().loop;
  system->startDelay = GetParam().delay;
  // Each burst is a time within the cycle and a count: 5 at the start and 3 halfway through the
  // one second.
  system->bursts = {{0, 5}, {0.5f, 3}};
  system->Play();
  Run(system, GetParam().seconds);
  EXPECT_EQ(system->particleCount(), GetParam().expected);
}

// One cycle gives 5 + 3 from the bursts and 10 from the rate, 18 in all. Looping for 1.8 s adds
// both bursts again and 0.8 s of rate: 18 + 5 + 3 + 8 = 34. A delay of 0.5 s shifts the whole
// cycle, so 1.5 s are needed to reach 18.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParticleEmission,
    ::testing::Values(EmissionCase{"FirstBurstAtOnce", false, 0, 0.1, 5 + 1},
                      EmissionCase{"OneCycle", false, 0, 1, 5 + 3 + 10}, EmissionCase{"NoSecondCycle", false, 0, 2, 18},
                      EmissionCase{"LoopingRepeatsTheBursts", true, 0, 1.8, 18 + 5 + 3 + 8},
                      EmissionCase{"NothingDuringTheDelay", false, 0.5f, 0.5, 0},
                      EmissionCase{"AfterTheDelay", false, 0.5f, 1.5, 18}),
    [](const ::testing::TestParamInfo<EmissionCase>& info) { return std::string(info.param.name); });

TEST_F(ParticleSystemTest, ANonLoopingSystemStopsWhenItsLastParticleDies) {
  ParticleSystem* system = System();
  system->duration = 1;
  system->loop = false;
  system->startLifetime = 0.5f;
  system->Play();
  // Emission ends after 1 s, but the last particles live for 0.5 s more, so at 1.2 s the system
  // still plays without emitting. By 1.7 s they are gone and it stops.
  Run(system, 1.2);
  EXPECT_FALSE(system->isEmitting());
  EXPECT_TRUE(system->isPlaying());
  Run(system, 0.5);
  EXPECT_EQ(system->particleCount(), 0);
  EXPECT_FALSE(system->isPlaying());
}

TEST_F(ParticleSystemTest, GravityPullsDownAndTheCapHolds) {
  ParticleSystem* system = System();
  // Without a speed of their own, particles move by gravity alone, which makes the velocity below
  // predictable.
  system->startSpeed = 0;
  system->gravityModifier = 10;
  system->maxParticles = 3;
  system->Play();
  Run(system, 1);
  // At 10 a second this run would have made ten particles, but the cap allows three.
  ASSERT_EQ(system->particleCount(), 3);
  // Born at the end of the first step, they fell for 0.9 s.
  EXPECT_NEAR(system->particles()[0].velocity.y, -9, 1e-3);
  // Falling for 0.9 s at 10 units per second squared covers 0.5 * 10 * 0.81 = 4.05.
  EXPECT_LT(system->particles()[0].position.y, -4);
}

TEST_F(ParticleSystemTest, EachParticleIsAQuadWithItsSheetTileAndItsLifetimeRamps) {
  ParticleSystem* system = System();
  // With the rate at 0 just the burst emits, so there are exactly two particles of the same age.
  system->rateOverTime = 0;
  system->bursts = {{0, 2}};
  system->startSpeed = 0;
  system->startLifetime = 1;
  system->startSize = 10;
  system->sizeOverLifetime = true;
  system->sizeAtStart = 1;
  system->sizeAtEnd = 0;
  system->colorOverLifetime = true;
  system->colorAtEnd = {1, 1, 1, 0};
  system->textureSheetAnimation = true;
  system->tilesX = system->tilesY = 2;
  system->Play();
  system->Simulate(0.05f);  // born at the end of this step
  system->Simulate(0.6f);   // past half of its life: the third tile
  // Marks the geometry as stale after the hand-made steps, so that Update builds it from the
  // current particles.
  system->SetVerticesDirty();
  Update();
  const auto& mesh = system->mesh();
  // Two quads: four corners and two triangles of three indices each.
  ASSERT_EQ(mesh.vertices.size(), 8u);
  EXPECT_EQ(mesh.indices.size(), 12u);
  const auto& first = mesh.vertices[0];
  // At 0.6 of its life a particle shows tile 0.6 * 4 = 2.4, cut to 2 and counted from 0. In a 2 x
  // 2 sheet that is the first of the lower row, whose corner is at 0, 0.
  EXPECT_FLOAT_EQ(first.uv0.x, 0);
  EXPECT_FLOAT_EQ(first.uv0.y, 0);
  // Size falls from 1 to 0 over the life, so 0.4 of the start size of 10 is left at age 0.6. Alpha
  // follows the same ramp: 255 * 0.4 = 102, give or take a rounding step.
  float width = mesh.vertices[2].position.x - mesh.vertices[0].position.x;
  EXPECT_NEAR(width, 10 * 0.4, 1e-3);
  EXPECT_NEAR(first.color.a, 255 * 0.4, 1);
}

TEST_F(ParticleSystemTest, ASharedMaterialIsCopiedForTheInstance) {
  ParticleSystem* system = System();
  auto shared = engine::Material::Create("UI/Default");
  shared->set_name("Spark");
  system->set_sharedMaterial(shared);
  // The system works on its own copy, so a change to this material does not reach others that
  // share the original.
  ASSERT_NE(system->material(), shared);
  EXPECT_EQ(system->material()->name(), "Spark (Instance)");
}

// Outside every canvas an effect draws in the scene, in screen pixels and
// beneath the canvases; other graphics outside a canvas still draw nothing.
TEST_F(ParticleSystemTest, AnEffectOutsideACanvasIsDrawnInTheSceneBeneathTheCanvases) {
  auto effect = engine::GameObject::Create("Effect");
  effect->transform()->set_localPosition({200, 100, 0});
  auto* system = effect->AddComponent<ParticleSystem>();
  system->rateOverTime = 0;
  system->bursts = {{0, 3}};
  system->startSpeed = 0;
  system->startSize = 4;
  system->Play();
  system->Simulate(0.1f);
  // An image without a canvas, to show that being outside one is not enough to be drawn. The
  // single scene command below belongs to the effect.
  engine::GameObject::Create("Stray", nullptr, true)->AddComponent<engine::ui::Image>();
  Add("OnTheCanvas", 0, 0, 10, 10)->AddComponent<engine::ui::Image>();
  Update();

  auto list = engine::ui::CanvasDrawList::Build();
  ASSERT_EQ(list.canvases.size(), 2u) << "the scene's draws, then the canvas";
  ASSERT_EQ(list.canvases[0].commands.size(), 1u);
  const auto& vertices = list.canvases[0].commands[0].mesh->vertices;
  ASSERT_EQ(vertices.size(), 12u) << "a quad a particle";
  for (const auto& vertex : vertices) {
    // A particle of size 4 reaches 2 pixels from its centre at 200, 100. The rest of the tolerance
    // is for rounding.
    EXPECT_NEAR(vertex.position.x, 200, 2.01f);
    EXPECT_NEAR(vertex.position.y, 100, 2.01f);
  }
  EXPECT_EQ(list.canvases[1].commands.size(), 1u);
  effect->SetActive(false);
  Update();
  // With nothing left to draw in the scene its entry disappears altogether, and the canvas alone
  // remains.
  EXPECT_EQ(engine::ui::CanvasDrawList::Build().canvases.size(), 1u) << "an inactive effect draws nothing";
}

}  // namespace
