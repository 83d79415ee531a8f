#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "services/kits/BillingKit.h"
#include "services/kits/KitDispatcher.h"
#include "services/kits/FacebookKit.h"
#include "services/kits/MyCardKit.h"
#include "services/kits/StoreConfig.h"

namespace qz::kits {

// Billing that runs on this machine: products, unconsumed purchases and the
// outcome of each purchase come from a StoreConfig; events arrive one frame
// after the call. Purchase records have the real library's shapes.
class LocalStore final : public BillingKit, public std::enable_shared_from_this<LocalStore> {
 public:
  explicit LocalStore(StoreConfig config);

  void Init(const std::string& publicKey) override;
  void Purchase(const std::string& productId, const std::string& developerPayload) override;
  void Consume(const std::string& productId) override;
  void QueryInventory(const std::vector<std::string>& productIds) override;
  int Subscribe(BillingEvents events) override;
  void Unsubscribe(int subscription) override;
  int SubscriberCount() const override { return static_cast<int>(subscribers_.size()); }

  // Unconsumed purchases, oldest first (tests).
  const std::vector<kits::Purchase>& owned() const { return owned_; }

 private:
  // Runs f one frame later, unless this kit has been replaced by then.
  template <class F>
  void Later(F f) {
    KitDispatcher::Post([weak = weak_from_this(), f = std::move(f)]() mutable {
      if (auto self = weak.lock()) f();
    });
  }
  kits::Purchase MakePurchase(const std::string& productId);
  template <class Fn>
  void Deliver(Fn each);

  StoreConfig config_;
  bool initialised_ = false;
  int nextSubscription_ = 1;
  int nextOrder_ = 1;
  std::map<int, BillingEvents> subscribers_;
  std::vector<kits::Purchase> owned_;
};

// The MyCard SDK on this machine: "StartPayment" answers the named receiver
// one frame later with the configured result.
class LocalMyCard final : public MyCardKit {
 public:
  explicit LocalMyCard(StoreConfig config) : config_(std::move(config)) {}
  void CallStatic(const std::string& method, const std::string& first, const std::string& second) override;
  bool testServer() const { return testServer_; }

 private:
  std::string ResultText(const std::string& authCode);

  StoreConfig config_;
  bool testServer_ = false;
  int nextTrade_ = 1;
};

// An identity provider on this machine: each login takes the next scripted
// outcome (the last one repeats; none: success).
class LocalIdentityProvider final : public FacebookKit,
                                    public std::enable_shared_from_this<LocalIdentityProvider> {
 public:
  explicit LocalIdentityProvider(StoreConfig config) : config_(std::move(config)) {}
  bool IsInitialized() const override { return initialized_; }
  bool IsLoggedIn() const override { return token_.has_value(); }
  void Init(std::function<void()> onInitComplete) override;
  void ActivateApp() override { ++activations_; }
  void LogOut() override;
  void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                std::function<void(const std::optional<LoginResult>&)> callback) override;
  std::optional<AccessToken> CurrentAccessToken() const override { return token_; }

  int activations() const { return activations_; }
  int logOuts() const { return logOuts_; }
  const std::vector<std::string>& lastPermissions() const { return lastPermissions_; }

 private:
  // Runs f one frame later, unless this kit has been replaced by then.
  template <class F>
  void Later(F f) {
    KitDispatcher::Post([weak = weak_from_this(), f = std::move(f)]() mutable {
      if (auto self = weak.lock()) f();
    });
  }
  StoreConfig config_;
  bool initialized_ = false;
  std::size_t nextLogin_ = 0;
  int activations_ = 0;
  int logOuts_ = 0;
  std::optional<AccessToken> token_;
  std::vector<std::string> lastPermissions_;
};

}  // namespace qz::kits
