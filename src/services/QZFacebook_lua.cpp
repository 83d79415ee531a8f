// What scripts see of the sign-in bridges.
#include "lua/binding/Binding.h"
#include "services/QZFacebook.h"
#include "services/ServiceBindings.h"

namespace qz {

// Publishes both sign-in classes. The static properties are getters that ask the C++ class on each
// read, so scripts see the current session and not a copy taken at registration.
void RegisterSignInBindings(BindingRegistry& registry) {
  registry.Class<QZFacebook>("QZFacebook")
      .Constructor<>()
      .StaticProperty("isInitialized", [] { return QZFacebook::isInitialized(); })
      .StaticProperty("isLoggedIn", [] { return QZFacebook::isLoggedIn(); })
      .StaticProperty("accessToken", [] { return QZFacebook::accessToken(); })
      .StaticProperty("userId", [] { return QZFacebook::userId(); })
      .Method("Init", [] { QZFacebook::Init(); })
      .Method("Login", [](LuaFunctionRef callback, std::vector<std::string> permissions) {
        // Both arguments arrive by value and are moved on, since Login may have to keep them until
        // the SDK has initialised.
        QZFacebook::Login(std::move(callback), std::move(permissions));
      })
      .Method("Logout", [] { QZFacebook::Logout(); });
  // Login accepts a missing callback here and turns it into an empty LuaFunctionRef, whereas the
  // Facebook binding takes its callback as a plain parameter.
  registry.Class<QZAppleSignIn>("QZAppleSignIn")
      .Constructor<>()
      .StaticProperty("IsLoggedIn", [] { return QZAppleSignIn::IsLoggedIn(); })
      .StaticProperty("Id", [] { return QZAppleSignIn::Id(); })
      .StaticProperty("Token", [] { return QZAppleSignIn::Token(); })
      .Method("Init", [] { QZAppleSignIn::Init(); })
      .Method("Login", [](std::optional<LuaFunctionRef> callback) { QZAppleSignIn::Login(callback.value_or(LuaFunctionRef{})); })
      .Method("ExecuteCallbacks", [] { QZAppleSignIn::ExecuteCallbacks(); });
}

}  // namespace qz
