// Lists and particles, each against a baseline measured in the same run:
// - a 1,000-entry UIScrollContent list scrolled by one screen per frame from
//   the top to the end, against a bare loop that lays out a pool of the same
//   size (placing each slot and calling the same item callback) for every
//   screen (goal: ratio <= 1.5);
// - 10,000 live particles simulated and their quads built for drawing, one
//   frame of 1/30 s per iteration, against a bare loop updating the same
//   particle arrays and writing the same quads (goal: ratio <= 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UIGeometry.h"
#include "ui/UIScrollContent.h"

namespace {

using Clock = std::chrono::steady_clock;
using engine::GameObject;

// Two benchmarks each time an engine widget and a hand-written loop doing comparable work within
// one iteration, with a separate stopwatch for either side, and report the ratio of the two
// totals. The scroll benchmark takes the size of its bare pool from the initialized list, and the
// particle benchmark copies the live particles after one simulated step, so that both sides start
// from equal state. The library's own time per iteration spans both sides and the work between
// them, so the counters carry the comparison.
double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr int kEntries = 1000;
// Five rows of 80 fill the view, so a scroll by one view height moves on by five rows, or fifteen
// entries at three to a row.
constexpr float kViewHeight = 400;
constexpr engine::Vector2 kPitch{100, 80};

// The item callback both sides call: what a script's fill would touch.
struct Filled {
  std::vector<int> entryOfSlot;
  // The slot is not checked against the vector's size, so entryOfSlot must have the pool's size
  // before the first call.
  bool Fill(int data, int slot) {
    entryOfSlot[static_cast<std::size_t>(slot)] = data;
    return true;
  }
};

void BM_ScrollList(benchmark::State& state) {
  engine::FrameLoop loop;
  auto canvas = GameObject::Create("Canvas", nullptr, true);
  canvas->AddComponent<engine::ui::Canvas>();
  auto view = GameObject::Create("View", canvas->transform(), true);
  view->rectTransform()->set_sizeDelta({300, kViewHeight});
  auto* scroll = view->AddComponent<engine::ui::ScrollRect>();
  scroll->horizontal = false;
  scroll->movementType = engine::ui::ScrollRect::MovementType::Clamped;
  auto content = GameObject::Create("Content", view->transform(), true);
  content->rectTransform()->set_anchorMin({0, 1});
  content->rectTransform()->set_anchorMax({0, 1});
  content->rectTransform()->set_pivot({0, 1});
  GameObject::Create("ScrollItem", content->transform(), true)->rectTransform()->set_sizeDelta({100, 80});
  auto* list = content->AddComponent<qz::UIScrollContent>();
  list->spacing = kPitch;
  Filled listFill, bareFill;
  // The list's own share of each scroll: between listeners before and after its own.
  Clock::time_point passStart;
  double listOnly = 0;
  scroll->AddValueChangedListener([&](engine::Vector2) { passStart = Clock::now(); });
  // This call has to stay between the two registrations, as listOnly relies on the listeners
  // running in the order they were added.
  list->Initialize(kEntries);
  scroll->AddValueChangedListener([&](engine::Vector2) { listOnly += Seconds(passStart); });
  const int pool = static_cast<int>(list->scrollItems().size());
  listFill.entryOfSlot.resize(static_cast<std::size_t>(pool));
  bareFill.entryOfSlot.resize(static_cast<std::size_t>(pool));
  // Set only after both vectors are sized, because Fill writes by slot; the Reset below then runs
  // with the callback in place.
  list->onItemChange = [&](int data, int slot) { return listFill.Fill(data, slot); };
  list->Reset(kEntries);

  // The bare pool: plain UI objects placed by index arithmetic.
  auto bareParent = GameObject::Create("Bare", canvas->transform(), true);
  std::vector<engine::RectTransform*> slots;
  for (int i = 0; i < pool; ++i) slots.push_back(GameObject::Create("Slot", bareParent->transform(), true)->rectTransform());

  // 1,000 entries at three to a row need 334 rows, which makes the content 26,720 high. Of that,
  // 26,320 lies beyond the view, and 26,320 / 400 = 65.8 rounds up to 66 scrolls.
  const float contentHeight = kPitch.y * std::ceil(kEntries / 3.0f);
  const int screens = static_cast<int>(std::ceil((contentHeight - kViewHeight) / kViewHeight));
  double scrolled = 0, baseline = 0;
  for (auto _ : state) {
    // Going back to the top happens before the clock starts, so its cost stays out of the scrolled
    // total.
    list->Reset(kEntries);
    auto start = Clock::now();
    // The normalized position is 1 at the top and 0 at the end: the first step gives 1 - 400 /
    // 26,320, about 0.985, and the 66th would overshoot, so min holds it at 0.
    for (int s = 1; s <= screens; ++s)
      scroll->set_verticalNormalizedPosition(1 - std::min(1.0f, s * kViewHeight / (contentHeight - kViewHeight)));
    scrolled += Seconds(start);
    benchmark::DoNotOptimize(listFill.entryOfSlot.data());

    start = Clock::now();
    for (int s = 1; s <= screens; ++s) {
      // The same clamp in pixels: step 1 starts at row 5 and entry 15, while step 66 is held at
      // 26,320, which is row 329 and entry 987.
      int firstLine = static_cast<int>(std::min(s * kViewHeight, contentHeight - kViewHeight) / kPitch.y);
      for (int i = 0; i < pool; ++i) {
        int data = firstLine * 3 + i;
        // The range test comes first, so slots past the last entry skip the callback and are
        // hidden; on the last screen those are the slots from 13 on.
        bool shown = data < kEntries && bareFill.Fill(data, i);
        slots[static_cast<std::size_t>(i)]->gameObject()->SetActive(shown);
        // Half a cell is added to reach the item's centre, and y grows downwards as a negative:
        // entry 17 is column 2 of row 5, at (250, -440).
        slots[static_cast<std::size_t>(i)]->set_anchoredPosition(
            {50 + kPitch.x * static_cast<float>(data % 3), -40 - kPitch.y * static_cast<float>(data / 3)});
      }
    }
    baseline += Seconds(start);
    benchmark::DoNotOptimize(bareFill.entryOfSlot.data());
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["screens"] = screens;
  state.counters["list_us"] = scrolled / n * 1e6;
  state.counters["baseline_us"] = baseline / n * 1e6;
  state.counters["recycling_us"] = listOnly / n * 1e6;
  // Both totals cover the same number of iterations, so they divide directly without averaging.
  state.counters["ratio"] = scrolled / baseline;  // goal: <= 1.5
  state.counters["recycling_ratio"] = listOnly / baseline;
}
BENCHMARK(BM_ScrollList)->Unit(benchmark::kMicrosecond)->Iterations(200);

constexpr int kParticles = 10000;
constexpr float kStep = 1.0f / 30;

// The same state and quads in plain arrays.
struct BareParticle {
  float x, y, vx, vy, age, lifetime, size, rotation;
};
// Position, colour and two pairs of texture coordinates take 32 bytes per vertex.
struct BareVertex {
  float x, y, z;
  unsigned char r, g, b, a;
  float u, v, u1, v1;
};

// Velocity changes before position, so a step moves each particle by its new speed. Expired
// particles are removed before the quads are built, and clearing the vectors keeps their capacity,
// so later frames of the same size do not allocate.
void BareFrame(std::vector<BareParticle>& particles, std::vector<BareVertex>& vertices,
               std::vector<std::uint32_t>& indices) {
  for (BareParticle& p : particles) {
    p.age += kStep;
    p.vy -= 10 * kStep;
    p.x += p.vx * kStep;
    p.y += p.vy * kStep;
  }
  std::erase_if(particles, [](const BareParticle& p) { return p.age >= p.lifetime; });
  vertices.clear();
  indices.clear();
  for (const BareParticle& p : particles) {
    float half = p.size * 0.5f, c = std::cos(p.rotation * 0.0174533f), s = std::sin(p.rotation * 0.0174533f);
    // Indices count from the quad's first vertex: the second particle starts at 4 and writes 4, 5,
    // 6, 6, 7, 4, two triangles sharing a diagonal.
    auto first = static_cast<std::uint32_t>(vertices.size());
    const float corners[4][2] = {{-half, -half}, {-half, half}, {half, half}, {half, -half}};
    for (const auto& corner : corners)
      vertices.push_back({p.x + corner[0] * c - corner[1] * s, p.y + corner[0] * s + corner[1] * c, 0, 255, 255, 255,
                          255, 0, 0, 0, 0});
    for (std::uint32_t i : {0u, 1u, 2u, 2u, 3u, 0u}) indices.push_back(first + i);
  }
}

void BM_Particles(benchmark::State& state) {
  engine::FrameLoop loop;
  auto canvas = GameObject::Create("Canvas", nullptr, true);
  canvas->AddComponent<engine::ui::Canvas>();
  auto effect = GameObject::Create("Effect", canvas->transform(), true);
  auto* system = effect->AddComponent<engine::ParticleSystem>();
  system->maxParticles = kParticles;
  system->rateOverTime = 0;
  // One burst at time zero supplies all the particles, and a lifetime of a million seconds
  // outlasts the ten simulated seconds of 300 iterations, so the load stays constant.
  system->bursts = {{0, kParticles}};
  system->startLifetime = 1e6f;
  system->startSpeed = {1, 50};
  system->startRotation = {0, 360};
  system->startSize = 8;
  system->gravityModifier = 10;
  system->randomSeed = 42;
  system->Play();
  // The burst has to be emitted before the copy below, or the bare side would start with no
  // particles.
  system->Simulate(kStep);
  std::vector<BareParticle> bare;
  for (const auto& p : system->particles())
    bare.push_back({p.position.x, p.position.y, p.velocity.x, p.velocity.y, p.age, p.lifetime, p.size, p.rotation});
  std::vector<BareVertex> vertices;
  std::vector<std::uint32_t> indices;
  const engine::ui::UIPlacement placement = engine::ui::PlacementOf(*effect->transform());

  double simulated = 0, baseline = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    system->Simulate(kStep);
    // Asks for a rebuild in every iteration, so that building the quads belongs to the measured
    // frame.
    system->SetVerticesDirty();
    system->UpdateGeometry(placement);
    simulated += Seconds(start);
    benchmark::DoNotOptimize(system->mesh().vertices.data());

    start = Clock::now();
    BareFrame(bare, vertices, indices);
    baseline += Seconds(start);
    benchmark::DoNotOptimize(vertices.data());
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["particles"] = system->particleCount();
  state.counters["frame_us"] = simulated / n * 1e6;
  state.counters["baseline_us"] = baseline / n * 1e6;
  state.counters["ratio"] = simulated / baseline;  // goal: <= 2
}
BENCHMARK(BM_Particles)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
