/*
 * Keeps the program's folders, offline and quit flags, frame rate and opened addresses in one
 * process-wide state that is built on first use. The static methods read and write that single
 * object. The two flags and the address list are accessed under its mutex, while the folders and
 * the frame rate are accessed without it. The folder getters return references into the state, so
 * a later set shows through a reference taken earlier.
 */
#include "engine/Application.h"

#include <mutex>

#include "engine/Debug.h"

namespace engine {
namespace {

// The built-in resources are installed in "builtin" next to the program.
std::filesystem::path DefaultBuiltinPath() {
  std::error_code error;
  // The error code form reports a failed lookup instead of throwing. A program at /opt/game/client
  // gives /opt/game/builtin; if the link cannot be read, the relative path depends on the working
  // directory.
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "builtin";
  return program.parent_path() / "builtin";
}

struct AppState {
  std::mutex mutex;
  std::filesystem::path persistent = std::filesystem::temp_directory_path() / "qzclient-data";
  std::filesystem::path streaming;
  std::filesystem::path builtin = DefaultBuiltinPath();
  bool offline = false;
  bool quit = false;
  int frameRate = 30;
  std::vector<std::string> opened;
};

// The function-local static is built on the first call, so static initialisers of other files can
// use it whatever their order.
AppState& State() {
  static AppState state;
  return state;
}

}  // namespace

const std::filesystem::path& Application::persistentDataPath() { return State().persistent; }
void Application::SetPersistentDataPath(std::filesystem::path path) { State().persistent = std::move(path); }
const std::filesystem::path& Application::streamingAssetsPath() { return State().streaming; }
void Application::SetStreamingAssetsPath(std::filesystem::path path) { State().streaming = std::move(path); }
const std::filesystem::path& Application::builtinResourcesPath() { return State().builtin; }
void Application::SetBuiltinResourcesPath(std::filesystem::path path) { State().builtin = std::move(path); }

NetworkReachability Application::internetReachability() {
  std::lock_guard lock(State().mutex);
  return State().offline ? NetworkReachability::NotReachable : NetworkReachability::ReachableViaLocalAreaNetwork;
}

void Application::SetOffline(bool offline) {
  std::lock_guard lock(State().mutex);
  State().offline = offline;
}

void Application::OpenURL(const std::string& url) {
  {
    // The inner block releases the mutex before logging, so the logger never runs while it is
    // held.
    std::lock_guard lock(State().mutex);
    State().opened.push_back(url);
  }
  Debug::Log("Open URL : " + url);
}

std::vector<std::string> Application::openedUrls() {
  std::lock_guard lock(State().mutex);
  return State().opened;
}

void Application::Quit() {
  std::lock_guard lock(State().mutex);
  State().quit = true;
}

bool Application::isQuitRequested() {
  std::lock_guard lock(State().mutex);
  return State().quit;
}

void Application::ResetQuit() {
  std::lock_guard lock(State().mutex);
  State().quit = false;
  State().opened.clear();
}

int Application::targetFrameRate() { return State().frameRate; }
void Application::set_targetFrameRate(int rate) { State().frameRate = rate; }

}  // namespace engine
