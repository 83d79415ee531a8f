#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qz::kits {

// A purchase record as the billing library hands it over.
struct Purchase {
  std::string orderId;
  std::string productId;
  std::string signature;
  std::string originalJson;
};

// The billing library's events. Every handler is optional.
struct BillingEvents {
  std::function<void()> billingSupported;
  std::function<void(const std::string& error)> billingNotSupported;
  std::function<void(const std::vector<Purchase>& purchases, const std::vector<std::string>& skus)>
      queryInventorySucceeded;
  std::function<void(const std::string& error)> queryInventoryFailed;
  std::function<void(const std::string& purchaseData, const std::string& signature)> purchaseAwaitingVerification;
  std::function<void(const Purchase& purchase)> purchaseSucceeded;
  std::function<void(const std::string& error, int response)> purchaseFailed;
  std::function<void(const Purchase& purchase)> consumeSucceeded;
  std::function<void(const std::string& error)> consumeFailed;
};

// The in-app billing library: operations, and events delivered later on the
// main thread to every subscriber.
class BillingKit {
 public:
  virtual ~BillingKit() = default;
  virtual void Init(const std::string& publicKey) = 0;
  virtual void Purchase(const std::string& productId, const std::string& developerPayload) = 0;
  virtual void Consume(const std::string& productId) = 0;
  virtual void QueryInventory(const std::vector<std::string>& productIds) = 0;
  // Returns a subscription id for Unsubscribe.
  virtual int Subscribe(BillingEvents events) = 0;
  virtual void Unsubscribe(int subscription) = 0;
  virtual int SubscriberCount() const = 0;
};

}  // namespace qz::kits
