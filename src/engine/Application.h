#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

enum class NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 };

enum class RuntimePlatform { Android = 11 };

// Facts about the running application, set up by the program at start.
class Application {
 public:
  static const std::filesystem::path& persistentDataPath();
  static void SetPersistentDataPath(std::filesystem::path path);
  static const std::filesystem::path& streamingAssetsPath();
  static void SetStreamingAssetsPath(std::filesystem::path path);
  // The read-only folder of the program's built-in resources.
  static const std::filesystem::path& builtinResourcesPath();
  static void SetBuiltinResourcesPath(std::filesystem::path path);

  static RuntimePlatform platform() { return RuntimePlatform::Android; }
  static std::string platformLabel() { return "Android"; }

  static NetworkReachability internetReachability();
  static void SetOffline(bool offline);

  // Records and logs the address; nothing is launched on this host.
  static void OpenURL(const std::string& url);
  static std::vector<std::string> openedUrls();

  static void Quit();
  static bool isQuitRequested();
  static void ResetQuit();

  static int targetFrameRate();
  static void set_targetFrameRate(int rate);
};

}  // namespace engine
