/*
 * Registry keys that tie code together by text: StartUpCommand passes four of them to AddManager,
 * and a GetManager call has to use the same constant to find that manager again.
 */
#pragma once

namespace qz {

// Names of the framework managers in the registry.
struct ManagerName {
  static constexpr const char* Lua = "LuaManager";
  static constexpr const char* Game = "GameManager";
  // Constant and text differ here: Timer stands for "TimeManager".
  static constexpr const char* Timer = "TimeManager";
  static constexpr const char* Sound = "SoundManager";
  static constexpr const char* Panel = "PanelManager";
  static constexpr const char* Network = "NetworkManager";
  static constexpr const char* Resource = "ResourceManager";
  static constexpr const char* Thread = "ThreadManager";
  static constexpr const char* ObjectPool = "ObjectPoolManager";
  static constexpr const char* QZResource = "QZResourceManager";
};

}  // namespace qz
