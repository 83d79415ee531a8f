/*
 * Reads the JSON script of the local kits into a StoreConfig. Load reads the file and passes the
 * parsed JSON to Parse, which fills in defaults for missing members and checks each outcome word
 * against a fixed list. Bad content surfaces as StoreConfigError, to which Load adds the file's
 * name.
 */
#include "engine/WholeFile.h"
#include "services/kits/StoreConfig.h"


namespace qz::kits {
namespace {

const std::vector<std::string> kPurchaseOutcomes{"succeed", "fail", "cancel"};
const std::vector<std::string> kLoginOutcomes{"success", "error", "cancelled", "empty", "null"};

// Compares exactly, including case; where names the member in the message.
void CheckOneOf(const std::string& value, const std::vector<std::string>& allowed, const std::string& where) {
  for (const auto& a : allowed)
    if (a == value) return;
  throw StoreConfigError(where + ": unknown outcome \"" + value + "\"");
}

}  // namespace

StoreConfig StoreConfig::Parse(const nlohmann::json& json) {
  StoreConfig config;
  if (!json.is_object()) throw StoreConfigError("the store must be a JSON object");
  try {
    // A missing member takes the default, while one of the wrong type makes value throw, which the
    // catch below turns into a StoreConfigError.
    const auto billing = json.value("billing", nlohmann::json::object());
    config.billingSupported = billing.value("supported", true);
    config.products = billing.value("products", std::vector<std::string>{});
    config.inventory = billing.value("inventory", std::vector<std::string>{});
    const auto purchases = billing.value("purchases", nlohmann::json::object());
    // Entries are not compared with products, so a script may name a product that is not on sale.
    for (const auto& [product, outcome] : purchases.items()) {
      PurchaseOutcome p;
      // The struct's own initial value serves as the default, which keeps the defaults in one
      // place.
      p.outcome = outcome.value("outcome", p.outcome);
      p.error = outcome.value("error", p.error);
      p.response = outcome.value("response", p.response);
      CheckOneOf(p.outcome, kPurchaseOutcomes, "billing.purchases." + product);
      config.purchases[product] = p;
    }
    const auto mycard = json.value("mycard", nlohmann::json::object());
    config.myCardOutcome = mycard.value("outcome", config.myCardOutcome);
    CheckOneOf(config.myCardOutcome, {"completed", "cancel"}, "mycard");
    config.myCardResult = mycard.value("result", nlohmann::json::object());
    const auto logins = json.value("facebook", nlohmann::json::object()).value("logins", nlohmann::json::array());
    for (const auto& login : logins) {
      LoginOutcome l;
      l.outcome = login.value("outcome", l.outcome);
      l.userId = login.value("userId", l.userId);
      l.token = login.value("token", l.token);
      l.error = login.value("error", l.error);
      CheckOneOf(l.outcome, kLoginOutcomes, "facebook.logins");
      config.logins.push_back(l);
    }
  } catch (const nlohmann::json::exception& failure) {
    throw StoreConfigError(std::string("a member has the wrong type: ") + failure.what());
  }
  return config;
}

StoreConfig StoreConfig::Load(const std::filesystem::path& file) {
  std::error_code error;
  std::optional<std::string> text = engine::WholeFile::TryReadText(file, engine::WholeFile::kNoLimit, error);
  if (!text) throw StoreConfigError("cannot read the store file " + file.string());
  try {
    return Parse(nlohmann::json::parse(*text));
  } catch (const nlohmann::json::parse_error& failure) {
    throw StoreConfigError("store file " + file.string() + " is not JSON: " + failure.what());
  } catch (const StoreConfigError& failure) {
    throw StoreConfigError("store file " + file.string() + ": " + failure.what());
  }
}

}  // namespace qz::kits
