/*
 * Runs MyCard payments for the scripts. MyCard::Init stores the callbacks and makes sure a
 * receiver object exists, and StartPay hands the payment to the SDK. Answers come back as text
 * through MyCardReceiver::ReceiveMessage, which passes them to MyCard's static functions and so to
 * a Lua callback.
 */
#include "services/MyCard.h"

#include <nlohmann/json.hpp>

#include "engine/GameObject.h"
#include "services/kits/Kits.h"

namespace qz {

SDKResult SDKResult::Parse(const std::string& json) {
  SDKResult result;
  // With exceptions switched off, malformed text yields a discarded value, which the object test
  // then rejects.
  nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
  if (!parsed.is_object()) return result;
  auto text = [&](const char* key) {
    auto it = parsed.find(key);
    return it != parsed.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  result.ReturnCode = text("ReturnCode");
  result.ReturnMsg = text("ReturnMsg");
  result.PayResult = text("PayResult");
  result.FacTradeSeq = text("FacTradeSeq");
  result.PaymentType = text("PaymentType");
  result.Amount = text("Amount");
  result.Currency = text("Currency");
  result.MyCardTradeNo = text("MyCardTradeNo");
  result.MyCardType = text("MyCardType");
  result.PromoCode = text("PromoCode");
  result.SerialId = text("SerialId");
  return result;
}

void MyCardReceiver::Start() { engine::GameObject::DontDestroyOnLoad(gameObject()); }

void MyCardReceiver::ReceiveMessage(const std::string& method, const std::string& argument) {
  // Messages with other method names are ignored.
  if (method == "PayCompleted") PayCompleted(argument);
  else if (method == "PayCancel") PayCancel(argument);
}

void MyCardReceiver::PayCompleted(const std::string& result) { MyCard::PayCompleted(result); }
void MyCardReceiver::PayCancel(const std::string& result) { MyCard::PayCancel(result); }

void MyCard::Init(LuaFunctionRef success, LuaFunctionRef fail) {
  luaBuyMyCardSucceess = std::move(success);
  luaBuyyMyCardFail = std::move(fail);
  auto receiver = obj.lock();
  // A repeated Init replaces the callbacks but reuses a live receiver. obj is a weak reference, so
  // it does not keep the object alive.
  if (receiver && !receiver->destroyed()) return;
  auto created = engine::GameObject::Create("MyCardReceiver");
  created->AddComponent<MyCardReceiver>();
  obj = created;
}

void MyCard::StartPay(const std::string& iAuthCode, const std::string& ObjName, bool sandBoxMode) {
  auto& sdk = kits::Kits::myCard();
  // The server choice is sent before the payment starts, as text.
  sdk.CallStatic("SetIsTestServer", sandBoxMode ? "true" : "false");
  sdk.CallStatic("StartPayment", ObjName, iAuthCode);
}

void MyCard::PayCompleted(const std::string& result) {
  SDKResult parsed = SDKResult::Parse(result);
  // Both codes must match. ReturnCode "1" with PayResult "0" goes to the failure callback with the
  // raw text, as does unreadable JSON.
  if (parsed.ReturnCode == "1" && parsed.PayResult == "3") {
    if (luaBuyMyCardSucceess) luaBuyMyCardSucceess.Call();
  } else if (luaBuyyMyCardFail) {
    luaBuyyMyCardFail.Call(result);
  }
}

void MyCard::PayCancel(const std::string& result) {
  if (luaBuyyMyCardFail) luaBuyyMyCardFail.Call(result);
}

}  // namespace qz
