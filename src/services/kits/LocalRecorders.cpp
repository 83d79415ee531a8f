/*
 * Turns analytics and notification calls into log records, with the arguments in parameter order.
 * The only state besides the logs is two counters, which hand out account handles and notification
 * ids from 1. Arguments are recorded as given, without checks.
 */
#include "services/kits/LocalRecorders.h"

namespace qz::kits {

using nlohmann::json;

void LocalAnalytics::OnStart(const std::string& appId, const std::string& channelId) {
  log_.Append("TalkingData.OnStart", json::array({appId, channelId}));
}
void LocalAnalytics::OnEnd() { log_.Append("TalkingData.OnEnd", json::array()); }
// Each call gets a new handle, even for an account id seen before. The record holds the account id
// but not the handle, so a reader matches later SetServer and SetLevel records by counting: the
// first SetAccount of the process returned 1, the second 2.
int LocalAnalytics::SetAccount(const std::string& accountId) {
  int account = nextAccount_++;
  log_.Append("TalkingData.SetAccount", json::array({accountId}));
  return account;
}
void LocalAnalytics::SetServer(int account, const std::string& serverId) {
  log_.Append("TalkingData.SetServer", json::array({account, serverId}));
}
void LocalAnalytics::SetLevel(int account, int level) { log_.Append("TalkingData.SetLevel", json::array({account, level})); }
void LocalAnalytics::OnChargeRequest(const std::string& orderId, const std::string& iapId, double currencyAmount,
                                     const std::string& currencyType, double virtualCurrencyAmount,
                                     const std::string& paymentType) {
  log_.Append("TalkingData.OnChargeRequest",
              json::array({orderId, iapId, currencyAmount, currencyType, virtualCurrencyAmount, paymentType}));
}
// The order id is what ties this record to its OnChargeRequest; nothing here checks that one was
// made.
void LocalAnalytics::OnChargeSuccess(const std::string& orderId) {
  log_.Append("TalkingData.OnChargeSuccess", json::array({orderId}));
}

void LocalAnalytics::Initialize() { log_.Append("Kochava.Initialize", json::array()); }
void LocalAnalytics::SetAppGuid(const std::string& value) { log_.Append("Kochava.SetAppGuid", json::array({value})); }
void LocalAnalytics::SetLogLevel(int value) { log_.Append("Kochava.SetLogLevel", json::array({value})); }
void LocalAnalytics::SetAppLimitAdTracking(bool value) {
  log_.Append("Kochava.SetAppLimitAdTracking", json::array({value}));
}
void LocalAnalytics::SetRetrieveAttribution(bool value) {
  log_.Append("Kochava.SetRetrieveAttribution", json::array({value}));
}
void LocalAnalytics::SetPartnerName(const std::string& value) {
  log_.Append("Kochava.SetPartnerName", json::array({value}));
}
void LocalAnalytics::SetCustomKeyValuePair(const std::string& key, const std::string& value) {
  log_.Append("Kochava.SetCustomKeyValuePair", json::array({key, value}));
}
void LocalAnalytics::SendEvent(const std::string& eventName, const std::string& eventData) {
  log_.Append("Kochava.SendEvent", json::array({eventName, eventData}));
}
// Shares its operation name with the text overload. A reader tells them apart by the second
// argument: a string there, the event's fields converted to JSON here.
void LocalAnalytics::SendEvent(const KochavaEvent& event) {
  log_.Append("Kochava.SendEvent", json::array({event.type, json(event.fields)}));
}

// The id is logged first so that a later Cancel can be matched: if Schedule returned 1, Cancel(1)
// records [1]. The id is returned even if the record could not be written.
int LocalNotifications::Schedule(long long secondsFromNow, const std::string& title, const std::string& subtitle,
                                 const std::string& text) {
  int id = nextId_++;
  log_.Append("Schedule", json::array({id, secondsFromNow, title, subtitle, text}));
  return id;
}

// An unknown or already cancelled id is recorded like any other.
void LocalNotifications::Cancel(int id) { log_.Append("Cancel", json::array({id})); }

}  // namespace qz::kits
