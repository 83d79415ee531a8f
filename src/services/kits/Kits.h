#pragma once

#include <filesystem>
#include <memory>

#include "services/kits/AnalyticsKit.h"
#include "services/kits/BillingKit.h"
#include "services/kits/FacebookKit.h"
#include "services/kits/MyCardKit.h"
#include "services/kits/StoreConfig.h"

namespace qz::kits {

// The phone's vendor kits this process talks to. On this machine they are the
// local store, identity provider and recorders, scripted by a StoreConfig
// (`--store FILE`); until one is given, an empty store.
class Kits {
 public:
  static void Configure(const StoreConfig& config);
  static void ConfigureFromFile(const std::filesystem::path& storeFile);
  static BillingKit& billing();
  static MyCardKit& myCard();
  static FacebookKit& facebook();
  static TalkingDataKit& talkingData();
  static KochavaKit& kochava();
  static NotificationKit& notifications();
};

// Free space of the file system holding the persistent data folder, in
// megabytes (statvfs); throws std::runtime_error when it cannot be read.
long long AvailableSpaceMegabytes();

}  // namespace qz::kits
