#pragma once

#include <map>
#include <string>

#include "engine/Component.h"
#include "services/kits/AnalyticsKit.h"

namespace qz {

// TalkingData's bridge for the scripts: one call per SDK operation.
class TalkingDataSDK {
 public:
  static inline int account = 0;  // the SDK's account handle; 0 before SetAccount

  static void OnStart(const std::string& appId, const std::string& channelId);
  static void OnEnd();
  static void SetAccount(const std::string& accountId);
  static void SetServer(const std::string& serverId);
  static void SetLevel(int level);
  static void OnChargeRequest(const std::string& orderId, const std::string& iapId, double currencyAmount,
                              const std::string& currencyType, double virtualCurrencyAmount,
                              const std::string& paymentType);
  static void OnChargeSuccess(const std::string& orderId);
};

// Kochava's bridge for the scripts.
class KochavaSDK {
 public:
  enum class KochavaLogLevel { none = 0, error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

  static void Initialize();
  static void SetAppGuid(const std::string& value);
  static void SetLogLevel(int value);
  static void SetAppLimitAdTracking(bool value);
  static void SetRetrieveAttribution(bool value);
  static void SetCustomKeyValuePair(const std::string& key, const std::string& value);
  static void SendEvent(const std::string& eventName);
  static void SendEvent(const std::string& eventName, const std::string& eventData);
  static void SendEvent(const kits::KochavaEvent& event);
};

// Configures and starts the Kochava tracker when its scene object is created.
// The GUIDs and the partner name are deployment values set on the object.
class KochavaConfiguration final : public engine::Behaviour {
 public:
  std::string appGUID_Development;
  std::string appGUID_iOS;
  std::string appGUID_Android;
  std::string appGUID_Kindle;
  std::string appGUID_WindowsPC;
  std::string appGUID_MacOS;
  std::string appGUID_Linux;
  std::string appGUID_WebGL;
  std::string kochavaPartnerName;
  bool requestAttributionCallback = false;
  bool appAdLimitTracking = false;
  KochavaSDK::KochavaLogLevel logLevel = KochavaSDK::KochavaLogLevel::none;
  bool isKindle = false;  // the device reports itself as a Kindle

  void Awake() override;
  // The GUID this device starts the tracker with.
  std::string ChooseGuid() const;
};

}  // namespace qz
