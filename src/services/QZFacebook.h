#pragma once

#include <string>
#include <vector>

#include "lua/binding/LuaFunctionRef.h"

namespace qz {

// The Facebook sign-in bridge of the scripts; state is the SDK's own.
class QZFacebook {
 public:
  static bool isInitialized();
  static bool isLoggedIn();
  static std::string accessToken();
  static std::string userId();
  static void Init();
  // Signs in (initialising the SDK first if needed) and calls callback with
  // "" on success or a text saying what went wrong.
  static void Login(LuaFunctionRef callback, std::vector<std::string> permissions);
  static void Logout();
};

// Sign in with Apple: only the outline on this platform; it never signs in.
class QZAppleSignIn {
 public:
  static constexpr const char* AppleUserIdKey = "AppleUserId";
  static constexpr double WAIT_FOR_SECONDS_GET_TOKEN = 2.0;
  static inline bool mIsLoggedIn = false;
  static inline std::string mId;
  static inline std::string mToken;
  static inline std::string tempcode;

  static void Init() {}
  static void ExecuteCallbacks() {}
  static void Login(LuaFunctionRef callback);
  static bool IsLoggedIn() { return mIsLoggedIn; }
  static std::string Id() { return mId; }
  static std::string Token() { return mToken; }
};

}  // namespace qz
