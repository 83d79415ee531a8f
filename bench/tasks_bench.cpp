// The task scheduler against bare C++20 coroutines, measured in the same run:
// - one frame of 100,000 registered tasks that each yield one frame, against
//   resuming 100,000 bare coroutines once (goal: ratio <= 4);
// - Start plus finish of short tasks, against making, running and destroying
//   a bare coroutine;
// - Exist with few and with many registered tasks (constant time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "engine/FrameLoop.h"
#include "tasks/Coroutines.h"

namespace {

constexpr int kTasks = 100000;
constexpr int kFrames = 100;
constexpr int kShortTasks = 1000000;

// The smallest resumable coroutine: the baseline.
class BareCoroutine {
 public:
  struct promise_type {
    BareCoroutine get_return_object() { return BareCoroutine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  explicit BareCoroutine(Handle handle) : handle_(handle) {}
  BareCoroutine(BareCoroutine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  ~BareCoroutine() {
    if (handle_) handle_.destroy();
  }
  void Resume() { handle_.resume(); }

 private:
  Handle handle_;
};

BareCoroutine BareLoop(long& counter) {
  for (;;) {
    ++counter;
    co_await std::suspend_always{};
  }
}

BareCoroutine BareShort(long& counter) {
  ++counter;
  co_return;
}

qz::TaskBody TaskLoop(long& counter) {
  for (;;) {
    ++counter;
    co_yield nullptr;
  }
}

qz::TaskBody TaskShort(long& counter) {
  ++counter;
  co_return;
}

template <class Body>
double Seconds(Body body) {
  auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TaskStep(benchmark::State& state) {
  engine::FrameLoop loop;
  long taskCounter = 0;
  long bareCounter = 0;
  const int tasks = static_cast<int>(state.range(0));
  for (int i = 0; i < tasks; ++i) qz::Coroutines::Start(TaskLoop(taskCounter));
  std::vector<BareCoroutine> bare;
  bare.reserve(static_cast<std::size_t>(tasks));
  for (int i = 0; i < tasks; ++i) {
    bare.push_back(BareLoop(bareCounter));
    bare.back().Resume();
  }
  double scheduler = 0;
  double baseline = 0;
  for (auto _ : state) {
    scheduler += Seconds([&] {
      for (int frame = 0; frame < kFrames; ++frame) loop.Step();
    });
    baseline += Seconds([&] {
      for (int frame = 0; frame < kFrames; ++frame)
        for (auto& coroutine : bare) coroutine.Resume();
    });
  }
  benchmark::DoNotOptimize(taskCounter);
  benchmark::DoNotOptimize(bareCounter);
  if (qz::Coroutines::coroutineCount() != tasks) state.SkipWithError("tasks ended early");
  double steps = static_cast<double>(tasks) * kFrames * static_cast<double>(state.iterations());
  state.counters["task_step_ns"] = scheduler / steps * 1e9;
  state.counters["bare_resume_ns"] = baseline / steps * 1e9;
  state.counters["ratio"] = scheduler / baseline;  // goal: <= 4
}
// 100,000 tasks is the goal's figure; 1,000 tasks fit in the caches and show
// the scheduler's own work without the memory traffic; 10,000 lie between.
BENCHMARK(BM_TaskStep)->Arg(kTasks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TaskStep)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_TaskStep)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_StartFinish(benchmark::State& state) {
  engine::FrameLoop loop;
  long taskCounter = 0;
  long bareCounter = 0;
  double scheduler = 0;
  double baseline = 0;
  for (auto _ : state) {
    scheduler += Seconds([&] {
      for (int i = 0; i < kShortTasks; ++i) qz::Coroutines::Start(TaskShort(taskCounter));
    });
    baseline += Seconds([&] {
      for (int i = 0; i < kShortTasks; ++i) BareShort(bareCounter).Resume();
    });
    loop.Step();  // lets the engine drop the finished drivers
  }
  benchmark::DoNotOptimize(taskCounter);
  benchmark::DoNotOptimize(bareCounter);
  double tasks = static_cast<double>(kShortTasks) * static_cast<double>(state.iterations());
  state.counters["start_finish_ns"] = scheduler / tasks * 1e9;
  state.counters["bare_coroutine_ns"] = baseline / tasks * 1e9;
  state.counters["ratio"] = scheduler / baseline;
}
BENCHMARK(BM_StartFinish)->Unit(benchmark::kMillisecond)->Iterations(3);

// Exist for the first, middle and last registered record, with
// state.range(0) tasks registered: the time per call must not grow with it.
void BM_Exist(benchmark::State& state) {
  engine::FrameLoop loop;
  long counter = 0;
  std::vector<std::shared_ptr<qz::CoroutineInfo>> tasks;
  for (int i = 0; i < state.range(0); ++i) tasks.push_back(qz::Coroutines::Start(TaskLoop(counter)));
  const qz::CoroutineInfo* probes[] = {tasks.front().get(), tasks[tasks.size() / 2].get(), tasks.back().get()};
  int found = 0;
  double seconds = Seconds([&] {
    for (auto _ : state)
      for (const auto* probe : probes) found += qz::Coroutines::Exist(probe);
  });
  benchmark::DoNotOptimize(found);
  state.counters["exist_ns"] = seconds / (static_cast<double>(state.iterations()) * 3) * 1e9;
}
BENCHMARK(BM_Exist)->Arg(100)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
