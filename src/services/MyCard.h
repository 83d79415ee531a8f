#pragma once

#include <memory>
#include <string>

#include "engine/Component.h"
#include "lua/binding/LuaFunctionRef.h"
#include "services/kits/MyCardKit.h"

namespace engine {
class GameObject;
}

namespace qz {

// The MyCard result the SDK answers with, as JSON text of string members.
struct SDKResult {
  std::string ReturnCode, ReturnMsg, PayResult, FacTradeSeq, PaymentType, Amount, Currency, MyCardTradeNo,
      MyCardType, PromoCode, SerialId;
  // Members that are missing or not strings stay empty; text that is not a
  // JSON object gives an empty result.
  static SDKResult Parse(const std::string& json);
};

// The scene object that receives the SDK's answers and forwards them.
class MyCardReceiver final : public engine::Behaviour, public kits::MessageReceiver {
 public:
  void Start() override;
  void ReceiveMessage(const std::string& method, const std::string& argument) override;
  void PayCompleted(const std::string& result);
  void PayCancel(const std::string& result);
};

// The MyCard payment bridge of the scripts.
class MyCard {
 public:
  static inline std::weak_ptr<engine::GameObject> obj;
  static inline LuaFunctionRef luaBuyMyCardSucceess;
  static inline LuaFunctionRef luaBuyyMyCardFail;

  static void Init(LuaFunctionRef success, LuaFunctionRef fail);
  static void StartPay(const std::string& iAuthCode, const std::string& ObjName, bool sandBoxMode);
  static void PayCompleted(const std::string& result);
  static void PayCancel(const std::string& result);
};

}  // namespace qz
