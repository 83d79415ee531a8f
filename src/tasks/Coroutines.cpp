#include "tasks/Coroutines.h"

#include <exception>
#include <random>
#include <string>
#include <utility>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Time.h"

namespace qz {
namespace {

using engine::Time;

Coroutines::RandomSource& CurrentRandomSource() {
  static Coroutines::RandomSource source;
  return source;
}

int DefaultRandom() {
  static std::minstd_rand engine{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, 3)(engine);
}

// What the engine waits for when a body yielded this value.
engine::RoutineYield ForEngine(TaskYield&& yielded) {
  if (auto* instruction = std::get_if<std::shared_ptr<engine::YieldInstruction>>(&yielded))
    return std::move(*instruction);
  if (auto* request = std::get_if<std::shared_ptr<engine::WebRequest>>(&yielded)) return std::move(*request);
  if (auto* other = std::get_if<std::any>(&yielded)) return std::move(*other);
  return std::monostate{};
}

CoroutineEvent* EventOf(TaskYield& yielded) {
  if (auto* event = std::get_if<CoroutineEvent*>(&yielded)) return *event;
  if (auto* event = std::get_if<std::shared_ptr<CoroutineEvent>>(&yielded)) return event->get();
  return nullptr;
}

}  // namespace

Coroutines* Coroutines::instance() {
  if (m_Instance != nullptr) return m_Instance;
  // The new component stores itself in m_Instance when it awakes.
  return engine::GameObject::Create("Coroutines")->AddComponent<Coroutines>();
}

Coroutines::~Coroutines() {
  if (m_Instance == this) m_Instance = nullptr;
}

void Coroutines::Awake() {
  m_Instance = this;
  elapsedTime_ = Time::realtimeSinceStartup();
}

void Coroutines::OnDestroy() {
  if (m_Instance == this) m_Instance = nullptr;
}

void Coroutines::Update() {
  elapsedTime_ = Time::realtimeSinceStartup();
  overTime_ = false;
  executeAdj_ = fpsGap_ > 0 && Time::unscaledDeltaTime() > fpsGap_;
}

std::shared_ptr<CoroutineInfo> Coroutines::Start(TaskBody enumerator) {
  return Start(std::move(enumerator), nullptr, nullptr, 0);
}

std::shared_ptr<CoroutineInfo> Coroutines::Start(TaskBody enumerator, double timeout) {
  return Start(std::move(enumerator), nullptr, nullptr, timeout);
}

std::shared_ptr<CoroutineInfo> Coroutines::Start(TaskBody enumerator, CoroutineNotify notifyHandler) {
  return Start(std::move(enumerator), std::move(notifyHandler), nullptr, 0);
}

std::shared_ptr<CoroutineInfo> Coroutines::Start(TaskBody enumerator, CoroutineNotify notifyHandler, double timeOut) {
  return Start(std::move(enumerator), std::move(notifyHandler), nullptr, timeOut);
}

std::shared_ptr<CoroutineInfo> Coroutines::Start(TaskBody enumerator, CoroutineNotify notifyHandler,
                                                 const void* sender) {
  return Start(std::move(enumerator), std::move(notifyHandler), sender, 0);
}

std::shared_ptr<CoroutineInfo> Coroutines::Start(TaskBody enumerator, CoroutineNotify notifyHandler,
                                                 const void* sender, double timeOut) {
  Coroutines* scheduler = instance();
  auto coroutineInfo = std::make_shared<CoroutineInfo>();
  coroutineInfo->self_ = coroutineInfo;
  coroutineInfo->sender_ = sender;
  coroutineInfo->currentEnumerator_ = std::move(enumerator);
  coroutineInfo->notifyHandler_ = std::move(notifyHandler);
  coroutineInfo->startTime_ = Time::time();
  coroutineInfo->timeout_ = timeOut > 0 ? Time::time() + timeOut : 0;
  scheduler->coroutineList_.Add(coroutineInfo);
  scheduler->RunDriver(coroutineInfo);
  return coroutineInfo;
}

bool Coroutines::Exist(const CoroutineInfo* coroutineInfo) { return instance()->coroutineList_.Exist(coroutineInfo); }

void Coroutines::SetCostTimeLimit(int fps, double maxCost) {
  Coroutines* scheduler = instance();
  if (fps <= 0 || maxCost <= 0) {
    scheduler->fpsGap_ = 0;
    scheduler->maxCost_ = 0;
    return;
  }
  scheduler->fpsGap_ = 1.0 / fps;
  scheduler->maxCost_ = maxCost;
}

void Coroutines::StopCoroutine() {
  const CoroutineList& list = instance()->coroutineList_;
  for (int slot = 0; slot < list.count(); ++slot) list.at(slot)->Stop();
}

void Coroutines::StopCoroutine(const void* sender) {
  const CoroutineList& list = instance()->coroutineList_;
  for (int slot = 0; slot < list.count(); ++slot)
    if (list.at(slot)->sender_ == sender) list.at(slot)->Stop();
}

int Coroutines::coroutineCount() { return instance()->coroutineList_.count(); }

void Coroutines::SetRandomSource(RandomSource source) { CurrentRandomSource() = std::move(source); }

int Coroutines::DrawRandom() {
  const RandomSource& source = CurrentRandomSource();
  return source ? source() : DefaultRandom();
}

void Coroutines::RunDriver(const std::shared_ptr<CoroutineInfo>& coroutineInfo) {
  CoroutineInfo& info = *coroutineInfo;
  info.scheduler_ = this;
  info.parked_ = false;
  info.driverHandle_.BeginRun();
  // The runner keeps the record alive while it steps it.
  std::shared_ptr<engine::NativeRoutine> driver(coroutineInfo, static_cast<engine::NativeRoutine*>(&info));
  engine::RoutineRunner::Instance().Start(this, std::move(driver));
}

// A stop finishes with the driver's cause, which stays Break: every other
// cause ends the driver at once.
inline bool Coroutines::Drive(CoroutineInfo& info, engine::RoutineStep& step) {
  if (info.stopped_) {
    Finish(info, ENotifyCause::Break);
    return false;
  }
  if (info.timeout_ > 0 && Time::time() > info.timeout_) {
    Finish(info, ENotifyCause::TimeOut);
    return false;
  }
  // The budget can only be spent in a frame that follows a slow one.
  if (executeAdj_ && Postpone(info)) {
    ++info.delay_;
    return true;
  }
  ExecuteResult result = Execute(info);
  switch (result.executeState) {
    case EExecuteState::Continue:
      step.nextState = info.currentEnumerator_.address();
      if (!std::holds_alternative<std::monostate>(result.current)) step.waitFor = ForEngine(std::move(result.current));
      return true;
    case EExecuteState::Break:
      Finish(info, ENotifyCause::Ok);
      return false;
    case EExecuteState::Error:
      Finish(info, ENotifyCause::Error);
      return false;
    case EExecuteState::Pending:
      Park(info, *EventOf(result.current));
      return false;
  }
  return false;
}

inline bool Coroutines::Postpone(CoroutineInfo& info) {
  if (executeAdj_ && !overTime_ && Time::realtimeSinceStartup() - elapsedTime_ > maxCost_) overTime_ = true;
  if (!overTime_) return false;
  if (info.delay_ >= MAX_DELAY_TIMES) {
    info.delay_ = 0;
    return false;
  }
  if (info.delay_ == 0) return true;
  return DrawRandom() > info.delay_;
}

inline ExecuteResult Coroutines::Execute(CoroutineInfo& info) {
  info.lastExecuteTime_ = Time::time();
  if (!info.currentEnumerator_.valid() && !info.enumeratorStack_.empty()) {
    info.currentEnumerator_ = std::move(info.enumeratorStack_.top());
    info.enumeratorStack_.pop();
  }
  if (!info.currentEnumerator_.valid()) return {};
  bool suspended = false;
  try {
    suspended = info.currentEnumerator_.Resume();
  } catch (const std::exception& failure) {
    engine::Debug::LogException(failure);
    return Fail(info, failure.what());
  } catch (...) {
    std::string message = "unknown failure in a task body";
    engine::Debug::LogException(message);
    return Fail(info, std::move(message));
  }
  TaskYield& yielded = info.currentEnumerator_.promise().yielded;
  if (suspended && std::holds_alternative<std::monostate>(yielded)) return {{}, EExecuteState::Continue};
  if (!suspended) {
    info.currentEnumerator_ = {};
    // A finished nested body hands over to its parent one frame later.
    if (!info.enumeratorStack_.empty()) return {{}, EExecuteState::Continue};
    return {};
  }
  return Classify(info, std::exchange(yielded, std::monostate{}));
}

ExecuteResult Coroutines::Classify(CoroutineInfo& info, TaskYield yielded) {
  if (EventOf(yielded)) return {std::move(yielded), EExecuteState::Pending};
  if (auto* nested = std::get_if<TaskBody>(&yielded)) {
    info.enumeratorStack_.push(std::move(info.currentEnumerator_));
    info.currentEnumerator_ = std::move(*nested);
    return {{}, EExecuteState::Continue};
  }
  return {std::move(yielded), EExecuteState::Continue};
}

ExecuteResult Coroutines::Fail(CoroutineInfo& info, std::string message) {
  info.errorMessage_ = std::move(message);
  info.currentEnumerator_ = {};
  return {{}, EExecuteState::Error};
}

bool CoroutineInfo::Resume(engine::RoutineStep& step) { return scheduler_->Drive(*this, step); }

void Coroutines::Park(CoroutineInfo& info, CoroutineEvent& event) {
  info.parked_ = true;
  event.pendingQueue_.push_back(info.self_.lock());
}

void Coroutines::Finish(CoroutineInfo& info, ENotifyCause cause) {
  info.ended_ = true;
  const std::shared_ptr<CoroutineInfo> coroutineInfo = info.self_.lock();
  // A copy: the handler may replace the scheduler's fallback handler.
  CoroutineNotify fallback = info.notifyHandler_ ? nullptr : notifyHandler;
  const CoroutineNotify& handler = info.notifyHandler_ ? info.notifyHandler_ : fallback;
  if (handler) {
    try {
      handler(coroutineInfo, cause);
    } catch (const std::exception& failure) {
      engine::Debug::LogException(failure);
    } catch (...) {
      engine::Debug::LogException("unknown failure in a task's completion handler");
    }
  }
  coroutineList_.Remove(&info);
  // The bodies are done with; their locals (files, buffers) go now, not when
  // the last holder of the record lets go.
  info.currentEnumerator_ = {};
  info.enumeratorStack_ = {};
}

}  // namespace qz
