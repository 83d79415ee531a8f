#pragma once

#include "services/kits/AnalyticsKit.h"
#include "services/kits/JsonLinesLog.h"

namespace qz::kits {

// Analytics on this machine: every call is a line of "analytics.jsonl" in the
// persistent data folder, with the SDK's name in the operation
// ("TalkingData.OnStart", "Kochava.SendEvent", ...).
class LocalAnalytics final : public TalkingDataKit, public KochavaKit {
 public:
  LocalAnalytics() : log_("analytics.jsonl") {}
  void OnStart(const std::string& appId, const std::string& channelId) override;
  void OnEnd() override;
  int SetAccount(const std::string& accountId) override;
  void SetServer(int account, const std::string& serverId) override;
  void SetLevel(int account, int level) override;
  void OnChargeRequest(const std::string& orderId, const std::string& iapId, double currencyAmount,
                       const std::string& currencyType, double virtualCurrencyAmount,
                       const std::string& paymentType) override;
  void OnChargeSuccess(const std::string& orderId) override;

  void Initialize() override;
  void SetAppGuid(const std::string& value) override;
  void SetLogLevel(int value) override;
  void SetAppLimitAdTracking(bool value) override;
  void SetRetrieveAttribution(bool value) override;
  void SetPartnerName(const std::string& value) override;
  void SetCustomKeyValuePair(const std::string& key, const std::string& value) override;
  void SendEvent(const std::string& eventName, const std::string& eventData) override;
  void SendEvent(const KochavaEvent& event) override;

  const JsonLinesLog& log() const { return log_; }

 private:
  JsonLinesLog log_;
  int nextAccount_ = 1;
};

// Notifications on this machine: "notifications.jsonl" records each one
// scheduled (with its id) and each cancelled.
class LocalNotifications final : public NotificationKit {
 public:
  LocalNotifications() : log_("notifications.jsonl") {}
  int Schedule(long long secondsFromNow, const std::string& title, const std::string& subtitle,
               const std::string& text) override;
  void Cancel(int id) override;

 private:
  JsonLinesLog log_;
  int nextId_ = 1;
};

}  // namespace qz::kits
