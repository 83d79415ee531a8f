#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Object.h"

namespace qz {

// An entry of the framework's timer. (The delete flag is delete_: "delete"
// is a C++ keyword.)
class TimerInfo {
 public:
  TimerInfo(std::string className, std::weak_ptr<engine::Object> target)
      : target(std::move(target)), className(std::move(className)) {}

  std::int64_t tick = 0;
  bool stop = false;
  bool delete_ = false;
  std::weak_ptr<engine::Object> target;  // the engine object to notify
  std::string className;
};

}  // namespace qz
