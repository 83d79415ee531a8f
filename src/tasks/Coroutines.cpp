#include "tasks/Coroutines.h"

#include <exception>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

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

// Where a kind of value sits in a body's yield slot.
template <class T, class... Kinds>
constexpr std::size_t IndexIn(const std::variant<Kinds...>* /*variant*/) {
  constexpr bool matches[] = {std::is_same_v<T, Kinds>...};
  for (std::size_t i = 0; i < sizeof...(Kinds); ++i)
    if (matches[i]) return i;
  return sizeof...(Kinds);
}
template <class T>
constexpr std::size_t SlotOf() {
  return IndexIn<T>(static_cast<const TaskBodySlot*>(nullptr));
}

// Stands in for a body that has no slice left to run (empty, or run to its
// end elsewhere): stepping it ends it, as stepping an ended body would. A
// driver then only ever steps bodies that are suspended.
TaskBody EndsAtOnce() { co_return; }

TaskBody Runnable(TaskBody body) { return body.done() ? EndsAtOnce() : std::move(body); }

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
  frameStart_ = std::chrono::steady_clock::now();
}

void Coroutines::OnDestroy() {
  if (m_Instance == this) m_Instance = nullptr;
}

void Coroutines::Update() {
  elapsedTime_ = Time::realtimeSinceStartup();
  frameStart_ = std::chrono::steady_clock::now();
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
  auto coroutineInfo = CoroutineInfo::Make();
  coroutineInfo->cold_->self = coroutineInfo;
  coroutineInfo->cold_->sender = sender;
  coroutineInfo->currentEnumerator_ = Runnable(std::move(enumerator));
  coroutineInfo->cold_->notifyHandler = std::move(notifyHandler);
  coroutineInfo->cold_->startTime = Time::time();
  coroutineInfo->SetTimeout(timeOut > 0 ? Time::time() + timeOut : 0);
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
    if (list.at(slot)->cold_->sender == sender) list.at(slot)->Stop();
}

int Coroutines::coroutineCount() { return instance()->coroutineList_.count(); }

bool Coroutines::EndsWithinCostTime(engine::AsyncOperation& operation) {
  return operation.isDone() || (WithinCostTime() && operation.WaitUntil(CostDeadline()));
}

std::chrono::steady_clock::time_point Coroutines::CostDeadline() {
  const Coroutines* scheduler = instance();
  if (scheduler->overTime_) return scheduler->frameStart_;
  double budget = scheduler->maxCost_ > 0 ? scheduler->maxCost_ : STEP_COST_DEFAULT;
  return scheduler->frameStart_ +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(budget));
}

void Coroutines::SetRandomSource(RandomSource source) { CurrentRandomSource() = std::move(source); }

int Coroutines::DrawRandom() {
  const RandomSource& source = CurrentRandomSource();
  return source ? source() : DefaultRandom();
}

void Coroutines::RunDriver(const std::shared_ptr<CoroutineInfo>& coroutineInfo) {
  CoroutineInfo& info = *coroutineInfo;
  info.scheduler_ = this;
  info.parked_ = false;
  info.cold_->driverHandle.BeginRun();
  // The runner keeps the record alive while it steps it.
  std::shared_ptr<engine::NativeRoutine> driver(coroutineInfo, static_cast<engine::NativeRoutine*>(&info));
  engine::RoutineRunner::Instance().Start(this, std::move(driver));
}

// One pass of the driver. The common pass, a record that needs no checks and
// a body that yields nothing, reads the record's first cache line, the
// scheduler's budget flag and the body's state, and steps the body.
// It keeps nothing but the record and the step across the body's step.
//
// While a driver runs, the current body is suspended with an empty slot: a
// body that ends hands over to its parent at once, an ended task's driver
// ends, and Start and nesting never hand over an ended body (Runnable).
inline bool Coroutines::Drive(CoroutineInfo& info, engine::RoutineStep& step) {
  if ((info.needsChecks() || info.scheduler_->executeAdj_) && !info.scheduler_->Admit(info)) return !info.ended_;
  info.lastExecuteTime_ = Time::time();
  TaskBody& body = info.currentEnumerator_;
  step.nextState = body.address();
  if (body.StepAndWaitsOneFrame()) [[likely]] return true;
  return info.scheduler_->Settle(info, step);
}

// The rest of a pass whose step did not simply wait a frame.
bool Coroutines::Settle(CoroutineInfo& info, engine::RoutineStep& step) {
  ExecuteResult result = Stepped(info);
  switch (result.executeState) {
    case EExecuteState::Continue:
      step.nextState = info.currentEnumerator_.address();
      if (!std::holds_alternative<std::monostate>(result.current)) step.waitFor = ForEngine(std::move(result.current));
      return true;
    case EExecuteState::Break: Finish(info, ENotifyCause::Ok); return false;
    case EExecuteState::Error: Finish(info, ENotifyCause::Error); return false;
    case EExecuteState::Pending: Park(info, *EventOf(result.current)); return false;
  }
  return false;
}

// A stop finishes with the driver's cause, which stays Break: every other
// cause ends the driver at once.
bool Coroutines::Admit(CoroutineInfo& info) {
  if (info.stopped()) {
    Finish(info, ENotifyCause::Break);
    return false;
  }
  if ((info.checks_ & CoroutineInfo::kDeadline) != 0 && Time::time() > info.cold_->timeout) {
    Finish(info, ENotifyCause::TimeOut);
    return false;
  }
  // The budget can only be spent in a frame that follows a slow one.
  if (executeAdj_ && Postpone(info)) {
    ++info.delay_;
    return false;
  }
  return true;
}

bool Coroutines::Postpone(CoroutineInfo& info) {
  if (executeAdj_ && !overTime_ && Time::realtimeSinceStartup() - elapsedTime_ > maxCost_) overTime_ = true;
  if (!overTime_) return false;
  if (info.delay_ >= MAX_DELAY_TIMES) {
    info.delay_ = 0;
    return false;
  }
  if (info.delay_ == 0) return true;
  return DrawRandom() > info.delay_;
}

// The step's result once the body has run.
ExecuteResult Coroutines::Stepped(CoroutineInfo& info) {
  TaskBody& body = info.currentEnumerator_;
  if (std::exception_ptr failure = body.TakeFailure()) return Fail(info, std::move(failure));
  if (body.done()) return BodyEnded(info);
  return Classify(info, body.TakeYielded());
}

bool Coroutines::TakeParent(CoroutineInfo& info) {
  if (info.cold_->enumeratorStack.empty()) return false;
  info.currentEnumerator_ = std::move(info.cold_->enumeratorStack.top());
  info.cold_->enumeratorStack.pop();
  return true;
}

// A finished nested body hands over to its parent, whose next slice runs one
// frame later.
ExecuteResult Coroutines::BodyEnded(CoroutineInfo& info) {
  info.currentEnumerator_ = {};
  if (TakeParent(info)) return {{}, EExecuteState::Continue};
  return {};
}

ExecuteResult Coroutines::Classify(CoroutineInfo& info, TaskBodySlot yielded) {
  switch (yielded.index()) {
    case SlotOf<CoroutineEvent*>():
      return {std::get<CoroutineEvent*>(yielded), EExecuteState::Pending};
    case SlotOf<std::shared_ptr<CoroutineEvent>>():
      return {std::get<std::shared_ptr<CoroutineEvent>>(std::move(yielded)), EExecuteState::Pending};
    case SlotOf<std::shared_ptr<engine::YieldInstruction>>():
      return {std::get<std::shared_ptr<engine::YieldInstruction>>(std::move(yielded)), EExecuteState::Continue};
    case SlotOf<std::shared_ptr<engine::WebRequest>>():
      return {std::get<std::shared_ptr<engine::WebRequest>>(std::move(yielded)), EExecuteState::Continue};
    case SlotOf<TaskBody>():
      info.cold_->enumeratorStack.push(std::move(info.currentEnumerator_));
      info.currentEnumerator_ = Runnable(std::get<TaskBody>(std::move(yielded)));
      return {{}, EExecuteState::Continue};
    case SlotOf<std::any>():
      return {std::get<std::any>(std::move(yielded)), EExecuteState::Continue};
    default:  // nothing (a failure is never left in a suspended body)
      return {{}, EExecuteState::Continue};
  }
}

ExecuteResult Coroutines::Fail(CoroutineInfo& info, std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& thrown) {
    engine::Debug::LogException(thrown);
    info.cold_->errorMessage = thrown.what();
  } catch (...) {
    info.cold_->errorMessage = "unknown failure in a task body";
    engine::Debug::LogException(info.cold_->errorMessage);
  }
  info.currentEnumerator_ = {};
  return {{}, EExecuteState::Error};
}

bool CoroutineInfo::Resume(engine::RoutineStep& step) { return Coroutines::Drive(*this, step); }

void Coroutines::Park(CoroutineInfo& info, CoroutineEvent& event) {
  info.parked_ = true;
  event.pendingQueue_.push_back(info.cold_->self.lock());
}

void Coroutines::Finish(CoroutineInfo& info, ENotifyCause cause) {
  info.ended_ = true;
  const std::shared_ptr<CoroutineInfo> coroutineInfo = info.cold_->self.lock();
  // A copy: the handler may replace the scheduler's fallback handler.
  CoroutineNotify fallback = info.cold_->notifyHandler ? nullptr : notifyHandler;
  const CoroutineNotify& handler = info.cold_->notifyHandler ? info.cold_->notifyHandler : fallback;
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
  info.cold_->enumeratorStack = {};
}

}  // namespace qz
