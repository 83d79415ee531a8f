#pragma once

#include <sys/types.h>

#include <string>

namespace rendertest {

// Xvfb on a free display number, stopped at the end; display() is empty when
// there is no Xvfb (Debian xvfb) or it did not start within 10 s.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& screen = "320x240x24");
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace rendertest
