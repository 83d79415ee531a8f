/*
 * Owns the one set of local kits for the process and hands them out through the vendor interfaces.
 * The set is built on first use with an empty StoreConfig; Configure then swaps the scripted kits
 * for new ones. Callers should fetch a kit again after Configure rather than keep the reference.
 */
#include "services/kits/Kits.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "engine/Application.h"
#include "services/kits/LocalRecorders.h"
#include "services/kits/LocalStore.h"

namespace qz::kits {
namespace {

struct Set {
  // Shared ownership lets the store post work through a weak pointer, so work still pending when
  // it is replaced does nothing.
  std::shared_ptr<LocalStore> store;
  std::unique_ptr<LocalMyCard> myCard;
  std::shared_ptr<LocalIdentityProvider> identity;
  std::unique_ptr<LocalAnalytics> analytics = std::make_unique<LocalAnalytics>();
  std::unique_ptr<LocalNotifications> notifications = std::make_unique<LocalNotifications>();
};

Set& current() {
  static Set set = [] {
    Set s;
    s.store = std::make_shared<LocalStore>(StoreConfig{});
    s.myCard = std::make_unique<LocalMyCard>(StoreConfig{});
    s.identity = std::make_shared<LocalIdentityProvider>(StoreConfig{});
    return s;
  }();
  return set;
}

}  // namespace

void Kits::Configure(const StoreConfig& config) {
  auto& s = current();
  // Analytics and notifications take no script and stay, so their id counters run on.
  s.store = std::make_shared<LocalStore>(config);
  s.myCard = std::make_unique<LocalMyCard>(config);
  s.identity = std::make_shared<LocalIdentityProvider>(config);
}

// A file that fails to load throws before Configure runs, leaving the current kits in place.
void Kits::ConfigureFromFile(const std::filesystem::path& storeFile) { Configure(StoreConfig::Load(storeFile)); }

BillingKit& Kits::billing() { return *current().store; }
MyCardKit& Kits::myCard() { return *current().myCard; }
FacebookKit& Kits::facebook() { return *current().identity; }
TalkingDataKit& Kits::talkingData() { return *current().analytics; }
KochavaKit& Kits::kochava() { return *current().analytics; }
NotificationKit& Kits::notifications() { return *current().notifications; }

long long AvailableSpaceMegabytes() {
  struct statvfs facts {};
  const auto& folder = engine::Application::persistentDataPath();
  if (::statvfs(folder.c_str(), &facts) != 0)
    throw std::runtime_error("cannot read the free space of " + folder.string() + ": " + std::strerror(errno));
  // Counts blocks open to unprivileged processes and rounds down: 300000 blocks of 4096 bytes give
  // 1171.
  return static_cast<long long>(facts.f_bavail) * static_cast<long long>(facts.f_frsize) / (1024 * 1024);
}

}  // namespace qz::kits
