/*
 * Plays billing, payment and login from a StoreConfig script. Calls that answer post their work to
 * KitDispatcher, so results arrive in a later frame and the state checks in the posted work see
 * the state of that moment, not of the call. Billing results go to the subscribers, a payment
 * answer to a named scene object, and a login result to its own callback.
 */
#include "services/kits/LocalStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/GameObject.h"
#include "engine/Hash.h"
#include "engine/Time.h"
#include "services/kits/KitDispatcher.h"

namespace qz::kits {
namespace {

long long NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(engine::Time::clock().LocalNow().time_since_epoch())
      .count();
}

// Packs three bytes into 24 bits and writes them as four 6-bit digits, padding a short last group
// with "=". The single byte 77 gives "TQ==".
std::string Base64(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned value = bytes[i] << 16;
    if (i + 1 < bytes.size()) value |= bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) value |= bytes[i + 2];
    out += digits[(value >> 18) & 63];
    out += digits[(value >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(value >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[value & 63] : '=';
  }
  return out;
}

// A stand-in for the store's RSA signature over the purchase JSON: 256 bytes
// derived from it, base64 like the real one.
std::string SignatureOf(const std::string& json) {
  std::vector<std::uint8_t> bytes;
  std::string seed = json;
  // An MD5 digest has 16 bytes, so 16 rounds fill 256. The seed grows by one "#" a round so that
  // each digest differs, and the same JSON gives the same signature.
  while (bytes.size() < 256) {
    auto digest = engine::Hash::MD5(std::string_view(seed));
    bytes.insert(bytes.end(), digest.begin(), digest.end());
    seed.append("#");
  }
  bytes.resize(256);
  return Base64(bytes);
}

}  // namespace

LocalStore::LocalStore(StoreConfig config) : config_(std::move(config)) {
  // Reads config_, because the parameter has been moved from. A product listed twice becomes two
  // purchases.
  for (const auto& productId : config_.inventory) owned_.push_back(MakePurchase(productId));
}

kits::Purchase LocalStore::MakePurchase(const std::string& productId) {
  char order[64];
  int n = nextOrder_++;
  // Derived from a counter alone, so runs repeat the same sequence; the first order is
  // "GPA.3001-7919-4729-99709".
  std::snprintf(order, sizeof order, "GPA.3%03d-%04d-%04d-%05d", n % 1000, (n * 7919) % 10000, (n * 104729) % 10000,
                (n * 1299709) % 100000);
  nlohmann::json original{{"orderId", order},
                          {"packageName", "com.qz.client"},
                          {"productId", productId},
                          {"purchaseTime", NowMilliseconds()},
                          {"purchaseState", 0},
                          {"developerPayload", ""},
                          {"purchaseToken", std::string("token.") + order}};
  // The signature covers this exact text, so the same string is handed out rather than dumped
  // again.
  std::string json = original.dump();
  return {order, productId, SignatureOf(json), json};
}

template <class Fn>
void LocalStore::Deliver(Fn each) {
  // Copies, so that a handler may subscribe or unsubscribe.
  auto subscribers = subscribers_;
  // Goes in order of subscription id. A handler removed during the loop still gets the current
  // event.
  for (auto& [id, events] : subscribers) each(events);
}

int LocalStore::Subscribe(BillingEvents events) {
  int id = nextSubscription_++;
  subscribers_[id] = std::move(events);
  return id;
}

void LocalStore::Unsubscribe(int subscription) { subscribers_.erase(subscription); }

void LocalStore::Init(const std::string&) {
  Later([this] {
    // Set when the posted work runs, so until then purchases and queries fail as not initialised.
    initialised_ = config_.billingSupported;
    if (config_.billingSupported)
      Deliver([](BillingEvents& e) { if (e.billingSupported) e.billingSupported(); });
    else
      Deliver([](BillingEvents& e) { if (e.billingNotSupported) e.billingNotSupported("Billing service unavailable on device."); });
  });
}

void LocalStore::Purchase(const std::string& productId, const std::string&) {
  // Copies productId, since the caller's string may be gone when this runs.
  Later([this, productId] {
    if (!initialised_) {
      Deliver([](BillingEvents& e) { if (e.purchaseFailed) e.purchaseFailed("Billing is not initialised", 3); });
      return;
    }
    bool known = std::find(config_.products.begin(), config_.products.end(), productId) != config_.products.end();
    StoreConfig::PurchaseOutcome outcome;
    // A product without a scripted entry keeps the default outcome, "succeed".
    if (auto it = config_.purchases.find(productId); it != config_.purchases.end()) outcome = it->second;
    // Only a success needs the product to be on sale; a scripted failure or cancel stands for an
    // unlisted product too.
    if (!known && outcome.outcome == "succeed") outcome = {"fail", "Item unavailable", 4};
    // A cancel has response 1 whatever the script says, but keeps the script's text if there is
    // one.
    if (outcome.outcome == "cancel") outcome = {"cancel", outcome.error.empty() ? "User canceled." : outcome.error, 1};
    if (outcome.outcome != "succeed") {
      Deliver([&](BillingEvents& e) { if (e.purchaseFailed) e.purchaseFailed(outcome.error, outcome.response); });
      return;
    }
    kits::Purchase purchase = MakePurchase(productId);
    // Recorded before the events go out, so a handler that calls Consume will find the purchase
    // owned.
    owned_.push_back(purchase);
    Deliver([&](BillingEvents& e) {
      if (e.purchaseAwaitingVerification) e.purchaseAwaitingVerification(purchase.originalJson, purchase.signature);
    });
    Deliver([&](BillingEvents& e) { if (e.purchaseSucceeded) e.purchaseSucceeded(purchase); });
  });
}

void LocalStore::Consume(const std::string& productId) {
  Later([this, productId] {
    // Takes the oldest purchase of the product; a second one stays owned. Unlike Purchase, this
    // does not ask for Init first.
    auto it = std::find_if(owned_.begin(), owned_.end(), [&](const kits::Purchase& p) { return p.productId == productId; });
    if (it == owned_.end()) {
      Deliver([&](BillingEvents& e) { if (e.consumeFailed) e.consumeFailed("Item not owned: " + productId); });
      return;
    }
    // Copied because the erase below destroys the element that the event reports.
    kits::Purchase consumed = *it;
    owned_.erase(it);
    Deliver([&](BillingEvents& e) { if (e.consumeSucceeded) e.consumeSucceeded(consumed); });
  });
}

void LocalStore::QueryInventory(const std::vector<std::string>& productIds) {
  Later([this, productIds] {
    if (!initialised_) {
      Deliver([](BillingEvents& e) { if (e.queryInventoryFailed) e.queryInventoryFailed("Billing is not initialised"); });
      return;
    }
    std::vector<kits::Purchase> found;
    for (const auto& p : owned_)
      if (std::find(productIds.begin(), productIds.end(), p.productId) != productIds.end()) found.push_back(p);
    // Products that were asked for but are not owned have no entry in found; the full request is
    // passed beside it.
    Deliver([&](BillingEvents& e) { if (e.queryInventorySucceeded) e.queryInventorySucceeded(found, productIds); });
  });
}

std::string LocalMyCard::ResultText(const std::string& authCode) {
  char trade[32];
  std::snprintf(trade, sizeof trade, "MC%010d", nextTrade_++);
  nlohmann::json result{{"ReturnCode", "1"},     {"ReturnMsg", "Success"}, {"PayResult", "3"},
                        {"FacTradeSeq", authCode}, {"PaymentType", "INGAME"}, {"Amount", "150"},
                        {"Currency", "TWD"},       {"MyCardTradeNo", trade},  {"MyCardType", "1"},
                        {"PromoCode", ""},         {"SerialId", ""}};
  // Scripted members go last so that they can override the defaults, even the trade number, or add
  // new ones.
  for (const auto& [key, value] : config_.myCardResult.items()) result[key] = value;
  return result.dump();
}

void LocalMyCard::CallStatic(const std::string& method, const std::string& first, const std::string& second) {
  // The flag is only stored; the answers do not depend on it.
  if (method == "SetIsTestServer") {
    testServer_ = first == "true";
    return;
  }
  if (method != "StartPayment") return;
  std::string objectName = first;
  std::string answer = config_.myCardOutcome == "cancel" ? "PayCancel" : "PayCompleted";
  std::string text = answer == "PayCancel" ? R"({"ReturnCode":"-1","ReturnMsg":"Cancel"})" : ResultText(second);
  // Captures plain strings and not this, so the answer still arrives if the kit is replaced
  // meanwhile. The receiver is looked up on delivery, so it must exist then, not at the call.
  KitDispatcher::Post([objectName, answer, text] {
    engine::GameObject* receiver = engine::GameObject::Find(objectName);
    if (receiver == nullptr) return;  // the SDK's message goes nowhere
    for (auto* component : receiver->GetComponents<engine::Component>())
      if (auto* target = dynamic_cast<MessageReceiver*>(component)) target->ReceiveMessage(answer, text);
  });
}

void LocalIdentityProvider::Init(std::function<void()> onInitComplete) {
  Later([this, onInitComplete = std::move(onInitComplete)] {
    // Set before the callback, which may ask IsInitialized.
    initialized_ = true;
    if (onInitComplete) onInitComplete();
  });
}

// Takes effect at once, without waiting a frame, and does not rewind the login script.
void LocalIdentityProvider::LogOut() {
  ++logOuts_;
  token_.reset();
}

void LocalIdentityProvider::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                                     std::function<void(const std::optional<LoginResult>&)> callback) {
  lastPermissions_ = permissions;
  StoreConfig::LoginOutcome outcome;
  // Chosen at the call, so overlapping logins take outcomes in call order. With two entries the
  // indexes run 0, 1, 1. The empty check matters because size() - 1 would wrap around.
  if (!config_.logins.empty()) outcome = config_.logins[std::min(nextLogin_++, config_.logins.size() - 1)];
  Later([this, outcome, callback = std::move(callback)] {
    std::optional<LoginResult> result = LoginResult{};
    // "empty" matches no branch and reports a result with no error, no cancel and no raw text.
    // Only "success" touches the token, so a failed login leaves an earlier one in place.
    if (outcome.outcome == "null") result.reset();
    else if (outcome.outcome == "error") result->error = outcome.error.empty() ? "Login failed" : outcome.error;
    else if (outcome.outcome == "cancelled") result->cancelled = true;
    else if (outcome.outcome == "success") {
      result->rawResult = nlohmann::json{{"user_id", outcome.userId}, {"access_token", outcome.token}}.dump();
      // Stored before the callback runs, so the callback can read CurrentAccessToken.
      token_ = AccessToken{outcome.token, outcome.userId};
    }
    if (callback) callback(result);
  });
}

}  // namespace qz::kits
