#pragma once

#include <functional>

namespace qz::kits {

// Delivers the kits' events on the main thread one frame after they were
// posted, as the phone libraries deliver theirs. A new frame loop (an engine
// reset) drops what was pending.
class KitDispatcher {
 public:
  static void Post(std::function<void()> event);
  // Events still waiting (tests).
  static int Pending();
};

}  // namespace qz::kits
