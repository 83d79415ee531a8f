/*
 * Connects the scripts' payment calls to the billing kit and carries the kit's events back to Lua.
 * CashFlowManager::Init stores the three callbacks and selects the GoogleIAP singleton, which
 * keeps the product list and subscribes to billing events. Purchases, consumption and inventory
 * queries then go through cashFlowFunction, while results arrive later in the subscribed handlers,
 * which read the callbacks from CashFlowManager's static members. Init has to come first, since a
 * purchase is chosen by its place in the stored list.
 */
#include "services/CashFlowManager.h"

#include <cmath>

#include "engine/Debug.h"
#include "services/kits/Kits.h"

namespace qz {
namespace {

using kits::Kits;

// Gives null both when the array is too short and when the element holds another type. The pointer
// refers into parameter, so it must not outlive it.
template <class T>
const T* Element(const CashFlowParameter& parameter, std::size_t index) {
  return index < parameter.size() ? std::get_if<T>(&parameter[index]) : nullptr;
}

template <class... A>
void CallIfSet(const LuaFunctionRef& function, A&&... args) {
  if (function) function.Call(std::forward<A>(args)...);
}

}  // namespace

GoogleIAP& GoogleIAP::instance() {
  static GoogleIAP iap;
  return iap;
}

GoogleIAP::~GoogleIAP() = default;

// Both checks come before any change, so a rejected call leaves the earlier product list and
// subscription in place.
void GoogleIAP::Init(const CashFlowParameter& parameter) {
  const auto* products = Element<std::vector<std::string>>(parameter, 0);
  const auto* key = Element<std::string>(parameter, 1);
  std::string publicKey = key ? *key : std::string();
  if (publicKey.empty()) {
    engine::Debug::LogError("Need valid public key.");
    return;
  }
  if (products == nullptr) {
    engine::Debug::LogError("Need product");
    return;
  }
  productName = *products;
  // Subscribing precedes the kit's Init so that the events Init leads to find the handlers in
  // place.
  Subscribe();
  Kits::billing().Init(publicKey);
}

void GoogleIAP::Subscribe() {
  auto& billing = Kits::billing();
  // Id 0 stands for no subscription. Without dropping the old one, a second Init would report each
  // purchase to the scripts twice.
  if (subscription_ != 0) billing.Unsubscribe(subscription_);
  kits::BillingEvents events;
  events.billingSupported = [] { engine::Debug::Log("billingSupportedEvent"); };
  events.billingNotSupported = [](const std::string& error) {
    engine::Debug::LogError("billingNotSupportedEvent: " + error);
  };
  events.queryInventorySucceeded = [](const std::vector<kits::Purchase>& purchases, const std::vector<std::string>&) {
    engine::Debug::Log("queryInventorySucceededEvent");
    // The script callback runs once per purchase, so an empty inventory produces no call.
    for (const auto& p : purchases)
      CallIfSet(CashFlowManager::luaQueryReceipt, p.orderId, p.productId, p.signature, p.originalJson);
  };
  events.queryInventoryFailed = [](const std::string& error) {
    engine::Debug::LogError("queryInventoryFailedEvent: " + error);
  };
  events.purchaseSucceeded = [](const kits::Purchase& p) {
    engine::Debug::Log("purchaseSucceededEvent");
    CallIfSet(CashFlowManager::luaBuyPointSucceess, p.orderId, p.productId, p.signature, p.originalJson);
  };
  events.purchaseFailed = [](const std::string& error, int response) {
    CallIfSet(CashFlowManager::luaBuyPointFail, error, response);
  };
  events.consumeSucceeded = [](const kits::Purchase&) { engine::Debug::Log("consumePurchaseSucceededEvent"); };
  events.consumeFailed = [](const std::string& error) { engine::Debug::Log("consumePurchaseFailedEvent" + error); };
  subscription_ = billing.Subscribe(std::move(events));
}

void GoogleIAP::BuyPoint(const CashFlowParameter& parameter) {
  const double* given = Element<double>(parameter, 0);
  double number = given ? *given : 0;
  // Scripts count from 1 and fractions are rounded down: 2.7 becomes index 1, the second product.
  // A missing number counts as 0, gives -1 and is refused below.
  long long index = static_cast<long long>(std::floor(number)) - 1;
  if (index < 0 || index >= static_cast<long long>(productName.size())) {
    engine::Debug::Log("No Index : " + std::to_string(index));
    return;
  }
  Kits::billing().Purchase(productName[static_cast<std::size_t>(index)], "");
}

void GoogleIAP::FinishBuy(const std::string& transactionIdentifier) { Kits::billing().Consume(transactionIdentifier); }

void GoogleIAP::QueryReceipt() { Kits::billing().QueryInventory(productName); }

void CashFlowManager::Init(LuaFunctionRef success, LuaFunctionRef fail, LuaFunctionRef query,
                           std::vector<std::string> productName, const std::string& publicKey) {
  // Callbacks are stored before the back end starts, as its handlers look them up when an event
  // arrives.
  luaBuyPointSucceess = std::move(success);
  luaBuyPointFail = std::move(fail);
  luaQueryReceipt = std::move(query);
  GoogleIAP& iap = GoogleIAP::instance();
  cashFlowFunction = &iap;
  iap.Init({std::move(productName), publicKey});
}

void CashFlowManager::BuyPoint(const CashFlowParameter& parameter) {
  if (cashFlowFunction == nullptr) {
    engine::Debug::LogError("cashFlowFunction == null");
    return;
  }
  cashFlowFunction->BuyPoint(parameter);
}

void CashFlowManager::FinishBuy(const std::string& transactionIdentifier) {
  if (cashFlowFunction != nullptr) cashFlowFunction->FinishBuy(transactionIdentifier);
}

void CashFlowManager::QueryReceipt() {
  if (cashFlowFunction != nullptr) cashFlowFunction->QueryReceipt();
}

}  // namespace qz
