#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Component.h"

namespace qz {

class LuaManager;

// The boot component of the start scene: one state per frame from the
// resource version check through the script update to the start of Lua, then
// one "Game.Update" per frame; forwards focus, pause and quit to the scripts.
class Main final : public engine::Behaviour {
 public:
  enum class EState : std::uint8_t {
    None = 0,
    ResourceInitializing = 1,
    LuaInitializing = 2,
    GameInitializing = 3,
    Complete = 4,
  };

  // One boot sequence per process, whatever the number of components.
  static EState state() { return state_; }
  static void set_state(EState value) { state_ = value; }
  static std::string_view StateName(EState value);
  // Runs the whole sequence again from the version check (host code only).
  static void Restart() { state_ = EState::None; }

  // Empty until the Lua start steps have run.
  LuaManager* luaManager() const;

  void Awake() override;
  void Update() override;
  void OnApplicationFocus(bool focus) override;
  void OnApplicationPause(bool pause) override;
  void OnApplicationQuit() override;

  // Registers "Main" for scene templates.
  static void RegisterComponentType();

  // The scripts the start steps run, below the data folder.
  static inline const char* const BOOT_SCRIPTS[] = {"Lua/Logic/Game.lua", "Lua/Logic/Network.lua"};
  // The first boot script missing from the data folder; empty when all are there.
  static std::string MissingBootScript();

 private:
  void Advance();  // one state step (Update)
  void StartGame();
  // After the script update: false (with the message shown once) when a boot
  // script is missing, so that Lua is not started without it.
  bool BootScriptsReady();

  static inline EState state_ = EState::None;
  std::weak_ptr<engine::Object> luaManager_;
  bool missingScriptShown_ = false;
};

}  // namespace qz
