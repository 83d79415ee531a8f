/*
 * Keeps posted events in one process-wide queue and runs them from the Update of a component on a
 * scene object that survives scene loads. Post first makes sure that object exists, then stamps
 * the event with the current frame.
 */
#include "services/kits/KitDispatcher.h"

#include <memory>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Time.h"

namespace qz::kits {
namespace {

struct Queued {
  int postedFrame;
  std::function<void()> event;
};

struct State {
  std::vector<Queued> queue;
  std::weak_ptr<engine::GameObject> runner;
};

State& state() {
  static State s;
  return s;
}

class KitEventPump final : public engine::Behaviour {
 public:
  void Update() override {
    auto& queue = state().queue;
    int frame = engine::Time::frameCount();
    std::vector<Queued> due;
    std::erase_if(queue, [&](Queued& q) {
      // An event posted in frame 10 stays while the frame is 10 and is due in frame 11.
      if (q.postedFrame >= frame) return false;
      due.push_back(std::move(q));
      return true;
    });
    // Runs outside the queue's traversal, since an event may itself call Post and change the
    // queue.
    for (auto& q : due) engine::FrameLoop::Guarded(q.event, "Kit event");
  }
};

void EnsurePump() {
  auto& s = state();
  auto runner = s.runner.lock();
  if (runner && !runner->destroyed()) return;
  s.queue.clear();
  auto object = engine::GameObject::Create("[Kits]");
  object->AddComponent<KitEventPump>();
  engine::GameObject::DontDestroyOnLoad(object.get());
  s.runner = object;
}

}  // namespace

void KitDispatcher::Post(std::function<void()> event) {
  EnsurePump();
  // EnsurePump must come first: it clears the queue when it makes a new pump, which would drop
  // this event.
  state().queue.push_back({engine::Time::frameCount(), std::move(event)});
}

int KitDispatcher::Pending() { return static_cast<int>(state().queue.size()); }

}  // namespace qz::kits
