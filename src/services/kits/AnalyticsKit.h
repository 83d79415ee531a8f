#pragma once

#include <map>
#include <string>

namespace qz::kits {

// The TalkingData game analytics SDK. An account is a handle the SDK returns;
// 0 is no account.
class TalkingDataKit {
 public:
  virtual ~TalkingDataKit() = default;
  virtual void OnStart(const std::string& appId, const std::string& channelId) = 0;
  virtual void OnEnd() = 0;
  virtual int SetAccount(const std::string& accountId) = 0;
  virtual void SetServer(int account, const std::string& serverId) = 0;
  virtual void SetLevel(int account, int level) = 0;
  virtual void OnChargeRequest(const std::string& orderId, const std::string& iapId, double currencyAmount,
                               const std::string& currencyType, double virtualCurrencyAmount,
                               const std::string& paymentType) = 0;
  virtual void OnChargeSuccess(const std::string& orderId) = 0;
};

// A Kochava event: a type (standard or custom name) and its data fields.
struct KochavaEvent {
  std::string type;
  std::map<std::string, std::string> fields;
};

// The Kochava attribution tracker.
class KochavaKit {
 public:
  virtual ~KochavaKit() = default;
  virtual void Initialize() = 0;
  virtual void SetAppGuid(const std::string& value) = 0;
  virtual void SetLogLevel(int value) = 0;
  virtual void SetAppLimitAdTracking(bool value) = 0;
  virtual void SetRetrieveAttribution(bool value) = 0;
  virtual void SetPartnerName(const std::string& value) = 0;
  virtual void SetCustomKeyValuePair(const std::string& key, const std::string& value) = 0;
  virtual void SendEvent(const std::string& eventName, const std::string& eventData) = 0;
  virtual void SendEvent(const KochavaEvent& event) = 0;
};

// Local notifications; Schedule returns the id the facility gives the
// notification.
class NotificationKit {
 public:
  virtual ~NotificationKit() = default;
  virtual int Schedule(long long secondsFromNow, const std::string& title, const std::string& subtitle,
                       const std::string& text) = 0;
  virtual void Cancel(int id) = 0;
};

}  // namespace qz::kits
