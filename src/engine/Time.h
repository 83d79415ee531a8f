#pragma once

#include <chrono>
#include <memory>

namespace engine {

// Where real time and the local date come from: the simulated clock advances
// by a fixed step per frame and never sleeps; the real clock reads the system.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Realtime() const = 0;  // seconds since the clock started
  virtual std::chrono::system_clock::time_point LocalNow() const = 0;
  // Ends a frame that began at real time frameStart.
  virtual void WaitForNextFrame(double frameStart, double frameInterval) = 0;
};

class SimulatedClock final : public Clock {
 public:
  explicit SimulatedClock(double step = 1.0 / 30.0,
                          std::chrono::system_clock::time_point start = std::chrono::system_clock::now());
  double Realtime() const override { return realtime_; }
  std::chrono::system_clock::time_point LocalNow() const override;
  void WaitForNextFrame(double frameStart, double frameInterval) override;
  // Moves all clocks on, as if work had taken this long (tests).
  void Advance(double seconds) { realtime_ += seconds; }
  double step() const { return step_; }

 private:
  double step_;
  double realtime_ = 0;
  std::chrono::system_clock::time_point start_;
};

class RealClock final : public Clock {
 public:
  RealClock();
  double Realtime() const override;
  std::chrono::system_clock::time_point LocalNow() const override { return std::chrono::system_clock::now(); }
  void WaitForNextFrame(double frameStart, double frameInterval) override;

 private:
  std::chrono::steady_clock::time_point start_;
};

// The engine's clocks, read on the main thread. Game time is scaled and read
// at the start of the frame; real time is unscaled and read live.
class Time {
 public:
  static double time() { return time_; }
  static double deltaTime() { return deltaTime_; }
  static double unscaledTime() { return unscaledTime_; }
  static double unscaledDeltaTime() { return unscaledDeltaTime_; }
  static double realtimeSinceStartup();
  static int frameCount() { return frameCount_; }
  static double timeScale() { return timeScale_; }
  static void set_timeScale(double scale) { timeScale_ = scale < 0 ? 0 : scale; }
  // The longest game-time step of one frame.
  static constexpr double maximumDeltaTime = 1.0 / 3.0;
  // Local date and time (advances with the simulated clock too).
  static std::chrono::system_clock::time_point Now();

  static Clock& clock();
  // Installs a clock and resets every counter to zero.
  static void SetClock(std::shared_ptr<Clock> clock);
  // Called by the frame loop at the start of every frame.
  static void BeginFrame();

 private:
  static inline double time_ = 0;
  static inline double deltaTime_ = 0;
  static inline double unscaledTime_ = 0;
  static inline double unscaledDeltaTime_ = 0;
  static inline double lastFrameRealtime_ = 0;
  static inline int frameCount_ = 0;
  static inline double timeScale_ = 1;
};

}  // namespace engine
