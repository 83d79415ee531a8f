/*
 * Runs the registered behaviours frame by frame and keeps their exceptions from ending the loop.
 * Behaviours sit in one process-wide list of weak pointers, and a frame or application event walks
 * a snapshot of the live ones, so callbacks can add or drop components meanwhile. Run and
 * StepUntil both advance through Step, which destroys the objects given to QueueDestroy near its
 * end. A new loop resets the shared engine state before it installs its clock.
 */
#include "engine/FrameLoop.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/Coroutine.h"
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"

namespace engine {
namespace {

// Set by the newest loop; the destructor of an older one must leave it alone, hence the comparison
// there.
FrameLoop* current = nullptr;

// Weak, so that registering a component does not keep it alive after its GameObject lets go of it.
std::vector<std::weak_ptr<Behaviour>>& Behaviours() {
  static std::vector<std::weak_ptr<Behaviour>> behaviours;
  return behaviours;
}

}  // namespace

FrameLoop::FrameLoop() : FrameLoop(Options{}) {}

FrameLoop::FrameLoop(Options options) : options_(options) {
  ResetEngine();
  if (options_.simulated) {
    simulated_ = std::make_shared<SimulatedClock>(options_.step);
    Time::SetClock(simulated_);
  } else {
    Time::SetClock(std::make_shared<RealClock>());
  }
  current = this;
}

FrameLoop::~FrameLoop() {
  ResetEngine();
  if (current == this) current = nullptr;
}

// Leaves the before-render hooks in place. The destructor calls this while Current() can still
// return the loop.
void FrameLoop::ResetEngine() {
  RoutineRunner::Instance().Clear();
  SceneManager::Clear();
  Behaviours().clear();
  Application::ResetQuit();
}

FrameLoop* FrameLoop::Current() { return current; }

void FrameLoop::Register(const std::shared_ptr<Behaviour>& behaviour) { Behaviours().push_back(behaviour); }

void FrameLoop::Guarded(const std::function<void()>& callback, std::string_view what) {
  try {
    callback();
  } catch (const std::exception& failure) {
    Debug::LogException(std::string(what) + ": " + failure.what());
  } catch (...) {
    Debug::LogException(std::string(what) + ": unknown failure");
  }
}

// Prunes dead entries first, then locks the rest. The returned shared pointers keep each
// behaviour's memory valid until the caller's walk ends, even if a callback removes it.
std::vector<std::shared_ptr<Behaviour>> FrameLoop::LiveBehaviours() {
  auto& registered = Behaviours();
  std::erase_if(registered, [](const std::weak_ptr<Behaviour>& weak) {
    auto behaviour = weak.lock();
    return !behaviour || behaviour->destroyed();
  });
  std::vector<std::shared_ptr<Behaviour>> live;
  live.reserve(registered.size());
  for (auto& weak : registered)
    if (auto behaviour = weak.lock()) live.push_back(std::move(behaviour));
  return live;
}

std::vector<std::function<void()>>& FrameLoop::BeforeRenderHooks() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}

void FrameLoop::AddBeforeRenderHook(std::function<void()> hook) { BeforeRenderHooks().push_back(std::move(hook)); }

void FrameLoop::Step() {
  Time::BeginFrame();
  double frameStart = Time::realtimeSinceStartup();
  inFrame_ = true;
  // One snapshot serves all three passes, so a behaviour registered during this frame gets its
  // Start in the next one at the earliest.
  auto behaviours = LiveBehaviours();
  for (auto& behaviour : behaviours) {
    if (!behaviour->started_ && behaviour->isActiveAndEnabled()) {
      // Set before the call, so a Start that throws is logged once and not repeated every frame.
      behaviour->started_ = true;
      Guarded([&] { behaviour->Start(); }, "Start");
    }
  }
  // The started_ test holds back a behaviour that became active after the Start pass reached it:
  // it must get Start in a later frame before its first Update.
  for (auto& behaviour : behaviours)
    if (behaviour->started_ && behaviour->isActiveAndEnabled()) Guarded([&] { behaviour->Update(); }, "Update");
  RoutineRunner::Instance().ResumeWaiting();
  for (auto& behaviour : behaviours)
    if (behaviour->started_ && behaviour->isActiveAndEnabled())
      Guarded([&] { behaviour->LateUpdate(); }, "LateUpdate");
  for (auto& hook : BeforeRenderHooks()) Guarded(hook, "before-render step");
  RoutineRunner::Instance().ResumeEndOfFrame();
  DestroyQueued();
  inFrame_ = false;
  // A frameRate of 30 asks for frames of 1/30 s, about 33 ms; zero or less passes 0.
  Time::clock().WaitForNextFrame(frameStart, options_.frameRate > 0 ? 1.0 / options_.frameRate : 0);
}

// Limits are tested before a frame and until() after it, so until() cannot prevent the first
// frame. With maxFrames 3 the frames numbered 0, 1 and 2 run and 3 is returned. The timeout uses
// the steady clock even when the loop is simulated.
int FrameLoop::Run(const Limits& limits) {
  int frames = 0;
  double start = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() - start;
  };
  while (true) {
    if (limits.maxFrames > 0 && frames >= limits.maxFrames) break;
    if (limits.timeoutSeconds > 0 && elapsed() >= limits.timeoutSeconds) break;
    Step();
    ++frames;
    if (Application::isQuitRequested()) {
      SendApplicationQuit();
      break;
    }
    if (limits.until && limits.until()) break;
  }
  return frames;
}

// The condition is tested before the deadline, so one that already holds returns true without a
// frame, and one met by the last frame still counts even if that frame overran.
bool FrameLoop::StepUntil(const std::function<bool()>& condition, double realSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Step();
    // Give transfer threads a moment on the simulated clock, which never sleeps.
    if (simulated_) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void FrameLoop::SendApplicationFocus(bool focus) {
  for (auto& behaviour : LiveBehaviours())
    if (behaviour->isActiveAndEnabled()) Guarded([&] { behaviour->OnApplicationFocus(focus); }, "OnApplicationFocus");
}

void FrameLoop::SendApplicationPause(bool pause) {
  for (auto& behaviour : LiveBehaviours())
    if (behaviour->isActiveAndEnabled()) Guarded([&] { behaviour->OnApplicationPause(pause); }, "OnApplicationPause");
}

void FrameLoop::SendApplicationQuit() {
  if (quitDelivered_) return;
  // Set before delivery, so a callback that asks for quit delivery again does not start a second
  // round.
  quitDelivered_ = true;
  for (auto& behaviour : LiveBehaviours())
    if (behaviour->isActiveAndEnabled()) Guarded([&] { behaviour->OnApplicationQuit(); }, "OnApplicationQuit");
}

void FrameLoop::QueueDestroy(std::shared_ptr<Object> object) { destroyQueue_.push_back(std::move(object)); }

void FrameLoop::DestroyQueued() {
  while (!destroyQueue_.empty()) {
    // Destroying an object may queue more. Those go into the emptied member, not the vector being
    // walked, and the outer loop takes them in the same frame.
    auto queued = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (auto& object : queued) Object::DestroyImmediate(object.get());
  }
}

}  // namespace engine
