/*
 * Lets scripts sign in through the Facebook SDK and read its session. Login initialises the SDK
 * when necessary, drops the current session, requests the permissions and reports the outcome as
 * text.
 */
#include "services/QZFacebook.h"

#include "engine/Debug.h"
#include "services/kits/Kits.h"

namespace qz {
namespace {

using kits::Kits;

std::string ResultText(const std::optional<kits::LoginResult>& result) {
  // The first matching case wins, so an error outranks a cancellation. Empty text means success.
  if (!result) return "Null Response !!";
  if (!result->error.empty()) return "Error !! " + result->error;
  if (result->cancelled) return "Cancelled !!";
  if (result->rawResult.empty()) return "Empty Response !!";
  return "";
}

void DoLogin(LuaFunctionRef callback, std::vector<std::string> permissions) {
  auto& sdk = Kits::facebook();
  sdk.LogOut();
  // The callback is captured by value because the answer may come after DoLogin has returned.
  sdk.LogInWithReadPermissions(permissions, [callback](const std::optional<kits::LoginResult>& result) {
    if (callback) callback.Call(ResultText(result));
  });
}

}  // namespace

bool QZFacebook::isInitialized() { return Kits::facebook().IsInitialized(); }
bool QZFacebook::isLoggedIn() { return Kits::facebook().IsLoggedIn(); }

std::string QZFacebook::accessToken() {
  auto token = Kits::facebook().CurrentAccessToken();
  // Without a current token the result is empty text; userId follows the same rule.
  return token ? token->tokenString : std::string();
}

std::string QZFacebook::userId() {
  auto token = Kits::facebook().CurrentAccessToken();
  return token ? token->userId : std::string();
}

void QZFacebook::Init() {
  auto& sdk = Kits::facebook();
  if (sdk.IsInitialized()) return;
  sdk.Init([] { Kits::facebook().ActivateApp(); });
}

void QZFacebook::Login(LuaFunctionRef callback, std::vector<std::string> permissions) {
  auto& sdk = Kits::facebook();
  if (sdk.IsInitialized()) {
    DoLogin(std::move(callback), std::move(permissions));
    return;
  }
  // Sign-in waits inside the completion handler, which owns the callback and permissions until
  // then. It is mutable so that they can be moved on.
  sdk.Init([callback = std::move(callback), permissions = std::move(permissions)]() mutable {
    Kits::facebook().ActivateApp();
    DoLogin(std::move(callback), std::move(permissions));
  });
}

void QZFacebook::Logout() { Kits::facebook().LogOut(); }

void QZAppleSignIn::Login(LuaFunctionRef) {
  // The callback parameter is unnamed and is not called here.
  mIsLoggedIn = false;
  engine::Debug::Log("[AppleSignInManager] Calling LogIn");
}

}  // namespace qz
