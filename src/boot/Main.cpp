#include "boot/Main.h"

#include "boot/ManagerName.h"
#include "boot/NetworkManager.h"
#include "boot/NotiConst.h"
#include "boot/StartUpCommand.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/SafeFile.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "engine/framework/Facade.h"
#include "engine/ui/Slider.h"
#include "lua/LuaManager.h"
#include "lua/binding/LuaError.h"
#include "resources/QZResourceManager.h"

namespace qz {

std::string_view Main::StateName(EState value) {
  switch (value) {
    case EState::None: return "None";
    case EState::ResourceInitializing: return "ResourceInitializing";
    case EState::LuaInitializing: return "LuaInitializing";
    case EState::GameInitializing: return "GameInitializing";
    case EState::Complete: return "Complete";
  }
  return "Unknown";
}

LuaManager* Main::luaManager() const {
  auto manager = luaManager_.lock();
  if (!manager || manager->destroyed()) return nullptr;
  return static_cast<LuaManager*>(manager.get());
}

void Main::Awake() {
  engine::Screen::set_sleepTimeout(engine::Screen::NeverSleep);
  state_ = EState::None;
}

namespace {

// Runs a step that calls into Lua. A script that called os.exit has asked
// the application to quit already; the chunk it ended is no failure to log.
template <class Step>
void QuietOnScriptExit(Step step) {
  try {
    step();
  } catch (const LuaExitRequest&) {
  }
}

}  // namespace

void Main::Update() {
  QuietOnScriptExit([this] { Advance(); });
}

void Main::Advance() {
  // Each step that starts work writes the next state first, so a failure in
  // the work never runs the same step again.
  switch (state_) {
    case EState::None:
      state_ = EState::ResourceInitializing;
      QZResourceManager::Initialize();
      break;
    case EState::ResourceInitializing:
      if (QZResourceManager::initialized) state_ = EState::LuaInitializing;
      break;
    case EState::LuaInitializing:
      state_ = EState::GameInitializing;
      QZResourceManager::UpdateLuaScripts();
      break;
    case EState::GameInitializing:
      if (!QZResourceManager::luaInitialized || !BootScriptsReady()) break;
      state_ = EState::Complete;
      StartGame();
      break;
    case EState::Complete:
      if (LuaManager* lua = luaManager()) lua->CallFunction("Game.Update");
      break;
  }
}

std::string Main::MissingBootScript() {
  for (const char* script : BOOT_SCRIPTS) {
    try {
      if (!engine::SafeFile::FileSize(engine::Application::persistentDataPath(), script)) return script;
    } catch (const std::exception& refused) {
      engine::Debug::LogError(refused.what());
      return script;
    }
  }
  return {};
}

bool Main::BootScriptsReady() {
  std::string missing = MissingBootScript();
  if (missing.empty()) return true;
  if (!missingScriptShown_) {
    missingScriptShown_ = true;
    engine::Debug::LogError("Main: the script update left no " + missing + "; Lua is not started");
    QZResourceManager::ShowErrorMsg(QZResourceManager::ERRORTEXT_CONTENT_PACK);
  }
  return false;
}

namespace {

// The script update is the last step the loading screen shows: once it is
// complete the bar stands full and the screen makes way for the game's own
// (which may show it again).
void FinishLoadingScreen() {
  if (!QZResourceManager::HasInstance()) return;
  QZResourceManager* manager = QZResourceManager::instance();
  if (engine::Object::IsAlive(manager->loadingSlider)) manager->loadingSlider->set_value(1.0f);
  if (engine::Object::IsAlive(manager->uiLoading)) manager->uiLoading->SetActive(false);
}

}  // namespace

void Main::StartGame() {
  FinishLoadingScreen();
  engine::Facade& facade = engine::Facade::Instance();
  if (!facade.HasCommand(NotiConst::START_UP))
    facade.RegisterCommand<StartUpCommand>(NotiConst::START_UP, engine::Facade::Runs::Once);
  facade.SendMessageCommand(NotiConst::START_UP);
  LuaManager* lua = facade.GetManager<LuaManager>(ManagerName::Lua);
  if (lua == nullptr) throw std::runtime_error("Main: the framework started without a \"LuaManager\"");
  luaManager_ = lua->weak_from_this();
  lua->Initialize();
  QZResourceManager::SetLuaCollector([weak = luaManager_] {
    if (auto owner = weak.lock(); owner && !owner->destroyed()) static_cast<LuaManager&>(*owner).LuaGC();
  });
  lua->DoFile("Logic/Game");
  lua->DoFile("Logic/Network");
  if (auto* network = facade.GetManager<NetworkManager>(ManagerName::Network)) network->OnInit();
  lua->CallFunction("Game.Start");
}

void Main::OnApplicationFocus(bool focus) {
  if (LuaManager* lua = luaManager()) QuietOnScriptExit([&] { lua->CallFunction("Game.OnApplicationFocus", focus); });
}

void Main::OnApplicationPause(bool pause) {
  if (LuaManager* lua = luaManager()) QuietOnScriptExit([&] { lua->CallFunction("Game.OnApplicationPause", pause); });
}

void Main::OnApplicationQuit() {
  if (LuaManager* lua = luaManager()) QuietOnScriptExit([&] { lua->CallFunction("Game.OnApplicationQuit"); });
  // The role picture cache is cleared here once the character packs exist.
}

void Main::RegisterComponentType() {
  engine::ComponentRegistry::Register(
      "Main", [](engine::GameObject& object, const nlohmann::json&) { object.AddComponent<Main>(); });
}

}  // namespace qz
