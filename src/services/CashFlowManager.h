#pragma once

#include <memory>
#include <string>
#include <vector>

#include <variant>

#include "lua/binding/LuaFunctionRef.h"

namespace qz {

// One element of the loosely typed arrays handed to a store back end.
using CashFlowValue = std::variant<std::monostate, double, std::string, std::vector<std::string>>;
using CashFlowParameter = std::vector<CashFlowValue>;

// A store back end.
class ICashFlowFunction {
 public:
  virtual ~ICashFlowFunction() = default;
  virtual void Init(const CashFlowParameter& parameter) = 0;
  virtual void BuyPoint(const CashFlowParameter& parameter) = 0;
  virtual void FinishBuy(const std::string& transactionIdentifier) = 0;
  virtual void QueryReceipt() = 0;
};

// The Google Play back end on the billing kit. Init's parameter holds the
// product identifiers (element 0, numbered from 1 by the scripts) and the
// store's public key (element 1).
class GoogleIAP final : public ICashFlowFunction {
 public:
  static GoogleIAP& instance();
  ~GoogleIAP() override;

  void Init(const CashFlowParameter& parameter) override;
  void BuyPoint(const CashFlowParameter& parameter) override;
  void FinishBuy(const std::string& transactionIdentifier) override;
  void QueryReceipt() override;

  std::vector<std::string> productName;

 private:
  void Subscribe();
  int subscription_ = 0;
};

// The payment entry of the scripts: callbacks and the back end in use.
class CashFlowManager {
 public:
  static inline LuaFunctionRef luaBuyPointSucceess;
  static inline LuaFunctionRef luaBuyPointFail;
  static inline LuaFunctionRef luaQueryReceipt;
  static inline ICashFlowFunction* cashFlowFunction = nullptr;

  static void Init(LuaFunctionRef success, LuaFunctionRef fail, LuaFunctionRef query,
                   std::vector<std::string> productName, const std::string& publicKey);
  static void BuyPoint(const CashFlowParameter& parameter);
  static void FinishBuy(const std::string& transactionIdentifier);
  static void QueryReceipt();
};

// The Alipay entry: nothing happens in this build.
class Alipay {
 public:
  static void Init() {}
  static void Buy(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
                  const std::string&, const std::string&, const std::string&) {}
};

}  // namespace qz
