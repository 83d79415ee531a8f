/*
 * Passes analytics calls from scripts on to the SDK wrappers that Kits hands out, mostly one to
 * one. The TalkingData part keeps an account handle between calls, and the Kochava part also has a
 * scene object that configures and starts the tracker when it awakes.
 */
#include "services/Analytics.h"

#include "services/kits/Kits.h"

namespace qz {

using kits::Kits;

void TalkingDataSDK::OnStart(const std::string& appId, const std::string& channelId) {
  Kits::talkingData().OnStart(appId, channelId);
}
void TalkingDataSDK::OnEnd() { Kits::talkingData().OnEnd(); }
// Keeps the returned handle, which SetServer and SetLevel pass along, so this has to be called
// before them; until then they send 0.
void TalkingDataSDK::SetAccount(const std::string& accountId) { account = Kits::talkingData().SetAccount(accountId); }
void TalkingDataSDK::SetServer(const std::string& serverId) { Kits::talkingData().SetServer(account, serverId); }
void TalkingDataSDK::SetLevel(int level) { Kits::talkingData().SetLevel(account, level); }
void TalkingDataSDK::OnChargeRequest(const std::string& orderId, const std::string& iapId, double currencyAmount,
                                     const std::string& currencyType, double virtualCurrencyAmount,
                                     const std::string& paymentType) {
  Kits::talkingData().OnChargeRequest(orderId, iapId, currencyAmount, currencyType, virtualCurrencyAmount, paymentType);
}
void TalkingDataSDK::OnChargeSuccess(const std::string& orderId) { Kits::talkingData().OnChargeSuccess(orderId); }

void KochavaSDK::Initialize() { Kits::kochava().Initialize(); }
void KochavaSDK::SetAppGuid(const std::string& value) { Kits::kochava().SetAppGuid(value); }
void KochavaSDK::SetLogLevel(int value) { Kits::kochava().SetLogLevel(value); }
void KochavaSDK::SetAppLimitAdTracking(bool value) { Kits::kochava().SetAppLimitAdTracking(value); }
void KochavaSDK::SetRetrieveAttribution(bool value) { Kits::kochava().SetRetrieveAttribution(value); }
void KochavaSDK::SetCustomKeyValuePair(const std::string& key, const std::string& value) {
  Kits::kochava().SetCustomKeyValuePair(key, value);
}
// Without data the event is sent with an empty string, through the same kit call as the form with
// data.
void KochavaSDK::SendEvent(const std::string& eventName) { Kits::kochava().SendEvent(eventName, ""); }
void KochavaSDK::SendEvent(const std::string& eventName, const std::string& eventData) {
  Kits::kochava().SendEvent(eventName, eventData);
}
void KochavaSDK::SendEvent(const kits::KochavaEvent& event) { Kits::kochava().SendEvent(event); }

std::string KochavaConfiguration::ChooseGuid() const {
  // The Kindle GUID needs both a value and a Kindle device. A Kindle without one falls through to
  // the Android GUID, and if that is empty too, the development GUID is used.
  if (!appGUID_Kindle.empty() && isKindle) return appGUID_Kindle;
  if (!appGUID_Android.empty()) return appGUID_Android;
  return appGUID_Development;
}

void KochavaConfiguration::Awake() {
  auto& tracker = Kits::kochava();
  // All settings are handed over before Initialize, so that the tracker starts with them; a new
  // setting belongs above that call.
  tracker.SetLogLevel(static_cast<int>(logLevel));
  tracker.SetAppGuid(ChooseGuid());
  tracker.SetRetrieveAttribution(requestAttributionCallback);
  tracker.SetAppLimitAdTracking(appAdLimitTracking);
  tracker.SetPartnerName(kochavaPartnerName);
  tracker.Initialize();
}

}  // namespace qz
