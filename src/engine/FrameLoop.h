#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/Time.h"

namespace engine {

class Behaviour;
class Object;

// The engine's frame loop. Constructing one resets the engine (scene,
// routines, clocks) and makes it current; one frame is:
//   clocks -> Start of new components -> Update -> routines -> LateUpdate
//   -> before-render hooks (the UI's layout and mesh pass) -> end-of-frame
//   routines -> deferred destruction -> wait for the next frame.
// The simulated clock advances a fixed step per frame and never sleeps; the
// real clock runs in real time capped at the frame rate.
class FrameLoop {
 public:
  struct Options {
    bool simulated = true;
    double step = 1.0 / 30.0;  // simulated seconds per frame
    int frameRate = 30;        // cap of the real clock
  };
  struct Limits {
    int maxFrames = 0;               // 0: no limit
    double timeoutSeconds = 0;       // real seconds; 0: no limit
    std::function<bool()> until;     // checked after every frame
  };

  FrameLoop();
  explicit FrameLoop(Options options);
  ~FrameLoop();
  FrameLoop(const FrameLoop&) = delete;
  FrameLoop& operator=(const FrameLoop&) = delete;

  static FrameLoop* Current();

  void Step();
  // Steps until the application quits, a limit is reached or until() holds;
  // returns the number of frames run.
  int Run(const Limits& limits);
  // Steps until condition holds or realSeconds of wall-clock time pass (tests
  // that wait on the network or on workers); true when the condition held.
  bool StepUntil(const std::function<bool()>& condition, double realSeconds = 10);

  bool InFrame() const { return inFrame_; }
  SimulatedClock* simulatedClock() const { return simulated_.get(); }
  const Options& options() const { return options_; }

  // Application events, delivered to every active behaviour.
  void SendApplicationFocus(bool focus);
  void SendApplicationPause(bool pause);
  // Delivers OnApplicationQuit once (the run ends after the frame).
  void SendApplicationQuit();

  void QueueDestroy(std::shared_ptr<Object> object);

  static void Register(const std::shared_ptr<Behaviour>& behaviour);
  // Adds a step run in every frame after LateUpdate (kept across resets).
  static void AddBeforeRenderHook(std::function<void()> hook);
  // Runs a lifecycle callback; a failure is logged and the loop goes on.
  static void Guarded(const std::function<void()>& callback, std::string_view what);

 private:
  static std::vector<std::function<void()>>& BeforeRenderHooks();
  void ResetEngine();
  std::vector<std::shared_ptr<Behaviour>> LiveBehaviours();
  void DestroyQueued();

  Options options_;
  std::shared_ptr<SimulatedClock> simulated_;
  bool inFrame_ = false;
  bool quitDelivered_ = false;
  std::vector<std::shared_ptr<Object>> destroyQueue_;
};

}  // namespace engine
