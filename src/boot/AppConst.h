#pragma once

#include <string>

namespace qz {

// The framework's application settings.
struct AppConst {
  static inline bool DebugMode = true;
  static inline bool ExampleMode = true;
  static inline bool UpdateMode = false;
  static inline bool LuaByteMode = false;
  static inline bool LuaBundleMode = false;  // scripts come from the search path

  static constexpr int TimerInterval = 1;
  static constexpr int GameFrameRate = 30;

  static constexpr const char* AppName = "ClientHost";
  static constexpr const char* LuaTempDir = "Lua/";
  static constexpr const char* AppPrefix = "ClientHost_";
  static constexpr const char* ExtName = ".unity3d";
  static constexpr const char* AssetDir = "StreamingAssets";
  static constexpr const char* WebUrl = "http://localhost:6688/";

  // The application's data folder followed by "/ClientHost".
  static std::string FrameworkRoot();
};

}  // namespace qz
