/*
 * Runs the manager's lifetime, its resource state, the message panel and the loading screen. Awake
 * publishes the component through a weak reference and looks up the screens; static functions then
 * reach them through instance(), which makes a manager when there is none. Loader failures arrive
 * as callbacks, become an EState and, for error states, end in a panel whose confirmation quits.
 * Timed work such as hiding the logo or cleaning memory runs as coroutines, which must recheck
 * objects after each wait.
 */
#include "resources/QZResourceManager.h"

#include <cmath>

#include "download/RMSPackedLoad.h"
#include "download/RMSWebLoad.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/FileError.h"
#include "engine/GameObject.h"
#include "engine/Routine.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "tasks/Coroutines.h"

namespace qz {
namespace {

constexpr double kLogoSeconds = 3;
constexpr auto kLoadingRefreshInterval = std::chrono::seconds(1);
constexpr int kMaxDots = 6;

template <class T>
T* FindComponent(engine::GameObject* root, std::string_view path) {
  // A null root is accepted, so lookups can be chained without checking the parent first.
  if (root == nullptr) return nullptr;
  engine::Transform* found = root->transform()->Find(path);
  return found ? found->gameObject()->GetComponent<T>() : nullptr;
}

}  // namespace

// The weak reference alone is not enough: a destroyed object may still be held by someone, hence
// the destroyed() test. A new manager is not recorded here; its Awake does that.
QZResourceManager* QZResourceManager::instance() {
  if (auto existing = m_Instance.lock(); existing && !existing->destroyed())
    return static_cast<QZResourceManager*>(existing.get());
  auto object = engine::GameObject::Create("QZResourceManager");
  auto* manager = object->GetComponent<QZResourceManager>();
  if (manager == nullptr) manager = object->AddComponent<QZResourceManager>();
  return manager;
}

bool QZResourceManager::HasInstance() {
  auto existing = m_Instance.lock();
  return existing && !existing->destroyed();
}

QZResourceManager::QZResourceManager()
    : packedLoad_(std::make_shared<RMSPackedLoad>()), webLoad_(std::make_shared<RMSWebLoad>()) {
  // These callbacks capture nothing and use class-wide functions, so a loader kept by a running
  // update can still report after this manager is gone.
  auto onLoadError = [](const LoadFailure& failure) { set_state(GetErrorState(failure.fileFailure)); };
  auto onDepressError = [] { set_state(EState::DepressError); };
  packedLoad_->SetHost({.onLoadError = onLoadError, .onDepressError = onDepressError, .onMemoryCleanUp = [] {
                          CollectGarbage();
                        }});
  webLoad_->SetHost({.onLoadError = onLoadError, .onDepressError = onDepressError});
}

QZResourceManager::~QZResourceManager() = default;

// Going through instance() means that asking for a loader can create the manager.
std::shared_ptr<RMSPackedLoad> QZResourceManager::packedLoad() { return instance()->packedLoad_; }

std::shared_ptr<RMSWebLoad> QZResourceManager::webLoad() { return instance()->webLoad_; }

void QZResourceManager::Awake() {
  m_Instance = weak_from_this();
  FindScreens();
}

void QZResourceManager::OnDestroy() {
  // Awake overwrites the reference unconditionally, so an older manager destroyed later must not
  // clear the entry of its successor.
  if (m_Instance.lock().get() == this) m_Instance.reset();
}

void QZResourceManager::FindScreens() {
  engine::GameObject* ui = engine::GameObject::Find("UI");
  // Without the root object the references stay unset, and later users skip them through their
  // IsAlive tests.
  if (ui == nullptr) {
    engine::Debug::LogError("QZResourceManager: the scene has no object \"UI\"; the loading screen and the "
                            "message panel cannot be shown");
    return;
  }
  auto children = ui->transform()->children();
  for (const auto& child : children) {
    if (child->name() == "UIResource") {
      uiResource = child.get();
      text_Content = FindComponent<engine::ui::Text>(uiResource, "Image_BG/Text_Message");
      event_Check = FindComponent<engine::ui::EventTrigger>(uiResource, "Image_BG/Image_ChooseDone");
    } else if (child->name() == "UILoading") {
      uiLoading = child.get();
      loadingText_Loading = FindComponent<engine::ui::Text>(uiLoading, "Text_Loading");
      loadingSlider = FindComponent<engine::ui::Slider>(uiLoading, "Slider_Loading");
      logoBG = FindComponent<engine::ui::Image>(uiLoading, "Image_LogoBG");
      // The logo is searched below its background, so a missing background leaves both null.
      logo = FindComponent<engine::ui::RawImage>(logoBG ? logoBG->gameObject() : nullptr, "RawImage_Logo");
      uiLoading->SetActive(true);
      if (logoBG) logoBG->gameObject()->SetActive(true);
      // The task gets a weak reference, so the logo delay does not keep the manager alive.
      Coroutines::Start(LogoTask(weak_from_this()));
    }
  }
}

TaskBody QZResourceManager::LogoTask(std::weak_ptr<engine::Object> self) {
  co_yield engine::Wait(kLogoSeconds);
  auto owner = self.lock();
  if (!owner || owner->destroyed()) co_return;
  auto& manager = static_cast<QZResourceManager&>(*owner);
  // Tested only after the wait, because the scene or a script may have destroyed or replaced the
  // screens meanwhile.
  if (engine::Object::IsAlive(manager.logoBG)) manager.logoBG->gameObject()->SetActive(false);
  if (engine::Object::IsAlive(manager.logo)) manager.logo->set_texture(nullptr);
}

std::string_view QZResourceManager::StateName(EState value) {
  switch (value) {
    case EState::Normal: return "Normal";
    case EState::Downloading: return "Downloading";
    case EState::Downloaded: return "Downloaded";
    case EState::LoadCheckError: return "LoadCheckError";
    case EState::LoadDataError: return "LoadDataError";
    case EState::DepressError: return "DepressError";
    case EState::SaveDataError: return "SaveDataError";
  }
  return "Unknown";
}

void QZResourceManager::set_state(EState value) {
  // Stored before the message is shown, so code reached from there already reads the new state.
  // Setting the same error again shows its message again.
  m_State = value;
  switch (value) {
    case EState::LoadCheckError: ShowErrorMsg(ERRORTEXT_CHECK_DATA); break;
    case EState::LoadDataError: ShowErrorMsg(ERRORTEXT_DATA); break;
    case EState::DepressError: ShowErrorMsg(ERRORTEXT_DEPRESS_DATA); break;
    case EState::SaveDataError: ShowErrorMsg(ERRORTEXT_SAVE_DATA); break;
    default: break;
  }
  engine::Debug::Log("Resource State : " + std::string(StateName(value)));
}

QZResourceManager::EState QZResourceManager::GetErrorState(engine::EFileFailure failure) {
  switch (failure) {
    case engine::EFileFailure::DiskFull:
    case engine::EFileFailure::SharingViolation: return EState::SaveDataError;
    // A failure without a file cause falls through to LoadDataError; the two causes above concern
    // writing and give SaveDataError.
    case engine::EFileFailure::None: break;
  }
  return EState::LoadDataError;
}

QZResourceManager::EState QZResourceManager::GetErrorState(std::string_view errorStr) {
  return GetErrorState(engine::FileError::ClassifyText(errorStr));
}

void QZResourceManager::ShowPanel(const std::string& content) {
  if (engine::Object::IsAlive(uiResource)) uiResource->SetActive(true);
  if (engine::Object::IsAlive(text_Content)) text_Content->set_text(content);
}

void QZResourceManager::SetMessage(const std::string& content, engine::ui::EventTrigger::HostCallback onConfirm) {
  QZResourceManager* manager = instance();
  if (!engine::Object::IsAlive(manager->uiResource))
    engine::Debug::LogError("QZResourceManager: no message panel to show \"" + content + "\"");
  manager->ShowPanel(content);
  // Without a live confirm control the text may still be shown, but onConfirm is dropped and never
  // runs.
  if (!engine::Object::IsAlive(manager->event_Check)) return;
  // All messages share one panel, so the previous confirm action is removed first; otherwise an
  // old callback could run for a new message.
  manager->event_Check->ClearListener();
  manager->event_Check->SetListener(engine::ui::EventTriggerType::PointerClick, std::move(onConfirm));
}

void QZResourceManager::ShowErrorMsg(const std::string& errorMsg) {
  // Made once and reused for every fatal message.
  static const engine::ui::EventTrigger::HostCallback quitOnConfirm = [](engine::ui::EventTrigger&) {
    // HasInstance comes first because instance() would otherwise create a manager just to hide its
    // panel. The application quits even when the panel is gone.
    if (HasInstance() && engine::Object::IsAlive(instance()->uiResource)) instance()->uiResource->SetActive(false);
    engine::Application::Quit();
  };
  SetMessage(errorMsg, quitOnConfirm);
}

void QZResourceManager::ShowMessage(const std::string& content, Callback callback) {
  SetMessage(content, [callback = std::move(callback)](engine::ui::EventTrigger&) {
    // The panel is hidden before the callback runs, so a callback that opens another message keeps
    // it visible.
    if (HasInstance() && engine::Object::IsAlive(instance()->uiResource)) instance()->uiResource->SetActive(false);
    if (callback) callback();
  });
}

void QZResourceManager::Initialize() {
  // The resets come before the task starts, so they cannot overwrite anything it sets.
  set_state(EState::Normal);
  resourceVersion.clear();
  currentDownloadSize = 0;
  currentDepressSize = 0;
  initialized = false;
  Coroutines::Start(CheckVersionTask());
}

float QZResourceManager::luaScriptsDownLoadProgress() {
  // A zero total gives 0 rather than dividing by zero; 3 of 12 scripts gives 0.25.
  return luaScriptsDownloadCount == 0 ? 0.0f : luaScriptsCount / luaScriptsDownloadCount;
}

std::string QZResourceManager::PercentText(float progress) {
  // Rounds to the nearest whole percent, with halves going to even in the default rounding mode:
  // 0.426 gives " (43%)" and 0.125 gives " (12%)".
  return " (" + std::to_string(std::lrint(progress * 100.0f)) + "%)";
}

std::string QZResourceManager::DotText(int dots) {
  // Counts outside 1 to 6 give no dots, which also keeps a negative number from becoming a huge
  // string size.
  if (dots < 1 || dots > kMaxDots) return {};
  return std::string(static_cast<std::size_t>(dots), '.');
}

void QZResourceManager::UpdateUILoading() {
  auto now = engine::Time::Now();
  // The deadline is class-wide, so frequent calls share one refresh per interval. At progress 0.25
  // with dotCount 3, the caption ends in " (25%)...".
  if (nextUpdateTime > now) return;
  nextUpdateTime = now + kLoadingRefreshInterval;
  float progress = luaScriptsDownLoadProgress();
  if (engine::Object::IsAlive(loadingSlider)) loadingSlider->set_value(progress);
  if (engine::Object::IsAlive(loadingText_Loading))
    loadingText_Loading->set_text(LUA_UPDATE + PercentText(progress) + DotText(dotCount));
  // Cycles 1 to 6 and back to 1, advancing per refresh, not per call.
  dotCount = dotCount >= kMaxDots ? 1 : dotCount + 1;
}

void QZResourceManager::RefreshLoading() {
  // Progress reports must not bring a manager into being, so without one this does nothing.
  if (HasInstance()) instance()->UpdateUILoading();
}

void QZResourceManager::CollectGarbage() {
  if (luaCollector_) luaCollector_();
}

void QZResourceManager::ClearMemory(int waitClear, int waitCallBack, Callback callback) {
  Coroutines::Start(ClearMemoryTask(waitClear, waitCallBack, std::move(callback)));
}

// The callback is taken by value because the coroutine outlives the call that started it.
TaskBody QZResourceManager::ClearMemoryTask(int waitClear, int waitCallBack, Callback callback) {
  co_yield engine::Wait(waitClear);
  CollectGarbage();
  co_yield engine::Wait(waitCallBack);
  if (callback) callback();
}

void QZResourceManager::RegisterComponentType() {
  // The template's JSON is ignored, as the component takes no settings from it.
  engine::ComponentRegistry::Register("QZResourceManager", [](engine::GameObject& object, const nlohmann::json&) {
    object.AddComponent<QZResourceManager>();
  });
}

}  // namespace qz
