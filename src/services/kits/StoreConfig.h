#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qz::kits {

class StoreConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The local store and identity provider's script: what the store sells, what
// it still holds unconsumed, and how each purchase, payment and login ends.
//
//   {"billing": {"supported": true, "products": ["points_100"],
//                "inventory": ["points_100"],
//                "purchases": {"points_100": {"outcome": "succeed" | "fail" | "cancel",
//                                             "error": "...", "response": 7}}},
//    "mycard": {"outcome": "completed" | "cancel", "result": {"ReturnCode": "1", ...}},
//    "facebook": {"logins": [{"outcome": "success" | "error" | "cancelled" | "empty" | "null",
//                             "userId": "...", "token": "...", "error": "..."}]}}
struct StoreConfig {
  struct PurchaseOutcome {
    std::string outcome = "succeed";
    std::string error;
    int response = 0;
  };
  struct LoginOutcome {
    std::string outcome = "success";
    std::string userId = "10000000000001";
    std::string token = "EAAlocal0token";
    std::string error;
  };
  bool billingSupported = true;
  std::vector<std::string> products;
  std::vector<std::string> inventory;
  std::map<std::string, PurchaseOutcome> purchases;
  std::string myCardOutcome = "completed";
  nlohmann::json myCardResult = nlohmann::json::object();
  std::vector<LoginOutcome> logins;

  static StoreConfig Parse(const nlohmann::json& json);
  // Throws StoreConfigError naming the file and what is wrong.
  static StoreConfig Load(const std::filesystem::path& file);
};

}  // namespace qz::kits
