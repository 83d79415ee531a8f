#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qz::kits {

struct LoginResult {
  std::string error;
  bool cancelled = false;
  std::string rawResult;
};

struct AccessToken {
  std::string tokenString;
  std::string userId;
};

// The Facebook SDK's operations. Completions arrive later on the main thread;
// a login may complete with no result object at all (nullopt).
class FacebookKit {
 public:
  virtual ~FacebookKit() = default;
  virtual bool IsInitialized() const = 0;
  virtual bool IsLoggedIn() const = 0;
  virtual void Init(std::function<void()> onInitComplete) = 0;
  virtual void ActivateApp() = 0;
  virtual void LogOut() = 0;
  virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                        std::function<void(const std::optional<LoginResult>&)> callback) = 0;
  virtual std::optional<AccessToken> CurrentAccessToken() const = 0;
};

}  // namespace qz::kits
