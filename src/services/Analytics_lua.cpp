// What scripts see of the analytics bridges and the attribution service's
// event record.
#include "lua/binding/Binding.h"
#include "services/Analytics.h"
#include "services/ServiceBindings.h"

namespace qz {
namespace {

// The attribution service's standard event types.
enum class KochavaEventType {
  // Values run from 0 without gaps because each one also serves as an index into kEventTypeNames:
  // Purchase is 5, and Subscribe, the last, is 18.
  Achievement = 0, AddToCart, AddToWishList, CheckoutStart, LevelComplete, Purchase, Rating,
  RegistrationComplete, Search, TutorialComplete, View, AdView, PushReceived, PushOpened,
  ConsentGranted, Deeplink, AdClick, StartTrial, Subscribe,
};

// Holds the same 19 entries in the same order as KochavaEventType. A type added to or moved in one
// list needs the same change in the other, or events would be created under a different name.
constexpr const char* kEventTypeNames[] = {
    "Achievement", "AddToCart", "AddToWishList", "CheckoutStart", "LevelComplete", "Purchase", "Rating",
    "RegistrationComplete", "Search", "TutorialComplete", "View", "AdView", "PushReceived", "PushOpened",
    "ConsentGranted", "Deeplink", "AdClick", "StartTrial", "Subscribe"};

// Publishes the two enumerations and the event record that scripts fill in before handing it to
// KochavaSDK's SendEvent.
void RegisterKochavaEvent(BindingRegistry& registry) {
  auto types = registry.Enum<KochavaEventType>("Kochava.EventType");
  // Position supplies both the script name and the value, so i = 3 publishes "CheckoutStart" as
  // CheckoutStart.
  for (int i = 0; i < static_cast<int>(std::size(kEventTypeNames)); ++i)
    types.Value(kEventTypeNames[i], static_cast<KochavaEventType>(i));
  // Spelled out by enumerator, so the script names do not depend on the numeric values KochavaSDK
  // gives the levels.
  registry.Enum<KochavaSDK::KochavaLogLevel>("Kochava.DebugLogLevel")
      .Value("none", KochavaSDK::KochavaLogLevel::none)
      .Value("error", KochavaSDK::KochavaLogLevel::error)
      .Value("warn", KochavaSDK::KochavaLogLevel::warn)
      .Value("info", KochavaSDK::KochavaLogLevel::info)
      .Value("debug", KochavaSDK::KochavaLogLevel::debug)
      .Value("trace", KochavaSDK::KochavaLogLevel::trace);
  // A script builds an event from a standard type or from a name of its own. Both factories end in
  // the same text member, so the record does not show which one was used.
  registry.Class<kits::KochavaEvent>("Kochava.Event")
      .Factory([](KochavaEventType type) {
        auto event = std::make_shared<kits::KochavaEvent>();
        event->type = kEventTypeNames[static_cast<int>(type)];
        return event;
      })
      .Factory([](std::string customName) {
        auto event = std::make_shared<kits::KochavaEvent>();
        event->type = std::move(customName);
        return event;
      })
      .Property("type", [](const kits::KochavaEvent& e) { return e.type; })
      .Method("SetCustomValue", [](kits::KochavaEvent& e, std::string key, const LuaValue& value) {
        // Fields are kept as text whatever the Lua value was, and setting a key again replaces its
        // earlier value.
        e.fields[std::move(key)] = value.ToString();
      });
}

}  // namespace

// Each TalkingDataSDK entry forwards to a static function, so the binding itself holds no account
// or order state.
void RegisterAnalyticsBindings(BindingRegistry& registry) {
  registry.Class<TalkingDataSDK>("TalkingDataSDK")
      .Method("OnStart", [](const std::string& appId, const std::string& channelId) { TalkingDataSDK::OnStart(appId, channelId); })
      .Method("OnEnd", [] { TalkingDataSDK::OnEnd(); })
      .Method("SetAccount", [](const std::string& accountId) { TalkingDataSDK::SetAccount(accountId); })
      .Method("SetServer", [](const std::string& serverId) { TalkingDataSDK::SetServer(serverId); })
      .Method("SetLevel", [](int level) { TalkingDataSDK::SetLevel(level); })
      .Method("OnChargeRequest",
              [](const std::string& orderId, const std::string& iapId, double currencyAmount,
                 const std::string& currencyType, double virtualCurrencyAmount, const std::string& paymentType) {
                TalkingDataSDK::OnChargeRequest(orderId, iapId, currencyAmount, currencyType, virtualCurrencyAmount,
                                                paymentType);
              })
      .Method("OnChargeSuccess", [](const std::string& orderId) { TalkingDataSDK::OnChargeSuccess(orderId); });
  RegisterKochavaEvent(registry);
  // SendEvent is bound in three forms: a filled event record, a name alone, or a name with a data
  // string.
  registry.Class<KochavaSDK>("KochavaSDK")
      .Method("Initialize", [] { KochavaSDK::Initialize(); })
      .Method("SetAppGuid", [](const std::string& v) { KochavaSDK::SetAppGuid(v); })
      .Method("SetLogLevel", [](int v) { KochavaSDK::SetLogLevel(v); })
      .Method("SetAppLimitAdTracking", [](bool v) { KochavaSDK::SetAppLimitAdTracking(v); })
      .Method("SetRetrieveAttribution", [](bool v) { KochavaSDK::SetRetrieveAttribution(v); })
      .Method("SetCustomKeyValuePair", [](const std::string& k, const std::string& v) { KochavaSDK::SetCustomKeyValuePair(k, v); })
      .Method("SendEvent", [](const kits::KochavaEvent& event) { KochavaSDK::SendEvent(event); },
              [](const std::string& name) { KochavaSDK::SendEvent(name); },
              [](const std::string& name, const std::string& data) { KochavaSDK::SendEvent(name, data); });
}

}  // namespace qz
