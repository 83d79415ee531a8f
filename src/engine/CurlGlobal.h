#pragma once

namespace engine {

// libcurl's process-wide set-up, which every transport that makes libcurl
// handles (HTTP, FTP) asks for before its first one; done once per process,
// from whichever thread asks first. Throws std::runtime_error when libcurl
// cannot start.
class CurlGlobal {
 public:
  static void Initialize();
};

}  // namespace engine
