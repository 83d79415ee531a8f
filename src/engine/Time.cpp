/*
 * Keeps game time on top of a replaceable clock. BeginFrame samples the clock once per frame and
 * derives the scaled and unscaled times, while real time and the date are read from it live.
 */
#include "engine/Time.h"

#include <algorithm>
#include <thread>

namespace engine {
namespace {

// A function-local static is built on first use, so it is ready even for calls made during static
// initialisation.
std::shared_ptr<Clock>& CurrentClock() {
  static std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
  return clock;
}

}  // namespace

SimulatedClock::SimulatedClock(double step, std::chrono::system_clock::time_point start)
    : step_(step), start_(start) {}

std::chrono::system_clock::time_point SimulatedClock::LocalNow() const {
  return start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                      std::chrono::duration<double>(realtime_));
}

void SimulatedClock::WaitForNextFrame(double, double) { realtime_ += step_; }

RealClock::RealClock() : start_(std::chrono::steady_clock::now()) {}

double RealClock::Realtime() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void RealClock::WaitForNextFrame(double frameStart, double frameInterval) {
  // A frame that overran its interval leaves this negative and does not sleep.
  double remaining = frameStart + frameInterval - Realtime();
  if (remaining > 0) std::this_thread::sleep_for(std::chrono::duration<double>(remaining));
}

double Time::realtimeSinceStartup() { return clock().Realtime(); }

std::chrono::system_clock::time_point Time::Now() { return clock().LocalNow(); }

Clock& Time::clock() { return *CurrentClock(); }

void Time::SetClock(std::shared_ptr<Clock> clock) {
  CurrentClock() = std::move(clock);
  time_ = deltaTime_ = unscaledTime_ = unscaledDeltaTime_ = 0;
  // Reads the new clock at once, so it must not be null.
  lastFrameRealtime_ = CurrentClock()->Realtime();
  frameCount_ = 0;
  timeScale_ = 1;
}

void Time::BeginFrame() {
  double now = clock().Realtime();
  // The first frame has no predecessor, so its step is zero.
  unscaledDeltaTime_ = frameCount_ == 0 ? 0 : now - lastFrameRealtime_;
  lastFrameRealtime_ = now;
  unscaledTime_ += unscaledDeltaTime_;
  // Capped before scaling: a 2 second stall at scale 2 moves game time by 1/3 * 2 = 0.67 seconds,
  // but unscaled time by the full 2.
  deltaTime_ = std::min(unscaledDeltaTime_, maximumDeltaTime) * timeScale_;
  time_ += deltaTime_;
  ++frameCount_;
}

}  // namespace engine
