#pragma once

#include <string>

namespace qz::kits {

// What a scene object must offer to receive the payment SDK's answers, which
// the SDK delivers by object name and method name.
class MessageReceiver {
 public:
  virtual ~MessageReceiver() = default;
  virtual void ReceiveMessage(const std::string& method, const std::string& argument) = 0;
};

// The MyCard payment SDK's bridge: static calls by name with text arguments.
// The answer ("PayCompleted" or "PayCancel" with one text) goes to the scene
// object named in "StartPayment".
class MyCardKit {
 public:
  virtual ~MyCardKit() = default;
  virtual void CallStatic(const std::string& method, const std::string& first, const std::string& second = {}) = 0;
};

}  // namespace qz::kits
