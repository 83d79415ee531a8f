#pragma once

#include <cstdint>

namespace qz {

// Protocol numbers of the socket client.
struct Protocal {
  static constexpr std::int32_t Connect = 101;
  static constexpr std::int32_t Exception = 102;
  static constexpr std::int32_t Disconnect = 103;
  static constexpr std::int32_t Message = 104;
  static constexpr std::int32_t Internet = 105;
};

}  // namespace qz
