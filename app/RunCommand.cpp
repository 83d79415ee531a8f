// qzclient run: the client itself, from the start scene to the game loop.
#include <charconv>
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "boot/ClientBindings.h"
#include "boot/Main.h"
#include "download/ClientSettings.h"
#include "engine/Application.h"
#include "engine/CommandLine.h"
#include "engine/Debug.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScriptedInput.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/WidgetTypes.h"
#include "resources/QZResourceManager.h"
#include "ui/UIEvent.h"
#include "ui/UISlider.h"

namespace {

using qz::QZResourceManager;

constexpr const char* kUsage =
    "Usage: qzclient run [--settings FILE] [--server URL] [--data DIR] [--ca-file PEM] [--offline]\n"
    "                    [--clock sim|real] [--frames N] [--timeout SECONDS] [--confirm-after N]\n"
    "                    [--status FILE] [--log-level error|warning|info] [--input FILE] [--screen WxH]\n"
    "\n"
    "Runs the client: the start scene, the boot sequence and the per-frame loop.\n"
    "\n"
    "  --settings FILE       JSON settings file (see docs/settings.md)\n"
    "  --server URL          update server base address, ending in /vud/\n"
    "  --data DIR            persistent data folder (made when missing)\n"
    "  --ca-file PEM         extra trusted certificate authorities (local servers)\n"
    "  --offline             the internet is unreachable\n"
    "  --clock sim|real      sim: every frame advances all clocks by 1/30 s without sleeping;\n"
    "                        real (default): real time, at most 30 frames per second\n"
    "  --frames N            stop after N frames\n"
    "  --timeout SECONDS     stop after this much real time\n"
    "  --confirm-after N     N frames after the message panel appears, press its confirm button once\n"
    "  --status FILE         write the final state as one JSON object\n"
    "  --log-level LEVEL     error (default), warning or info\n"
    "  --input FILE          scripted pointer and keyboard input: JSON lines\n"
    "                        {\"frame\": N, \"type\": \"down\"|\"up\"|\"move\"|\"scroll\"|\"key\"|\"text\",\n"
    "                         \"x\": ..., \"y\": ..., \"button\": ..., \"key\": ..., \"text\": ...}\n"
    "                        in screen pixels from the bottom left (see docs/ui-templates.md)\n"
    "  --screen WxH          the screen size the UI is laid out for (default 1280x720)\n"
    "\n"
    "The run ends with status 0 when the application quits or a limit is reached.\n";

struct RunOptions {
  qz::ClientSettings settings;
  std::optional<std::filesystem::path> data;
  bool simulated = false;
  int frames = 0;
  double timeout = 0;
  std::optional<int> confirmAfter;
  std::optional<std::filesystem::path> status;
  std::optional<std::filesystem::path> input;
  int screenWidth = 1280, screenHeight = 720;
};

template <class N>
N ParseNumber(const std::string& text, const std::string& option) {
  N value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0)
    throw engine::UsageError("--" + option + " needs a number of 0 or more, not '" + text + "'");
  return value;
}

RunOptions ParseOptions(const std::vector<std::string>& args) {
  engine::ArgParser parser(args,
                           {"settings", "server", "data", "ca-file", "clock", "frames", "timeout", "confirm-after",
                            "status", "log-level", "input", "screen"},
                           {"offline"});
  parser.ExpectPositional(0, 0, kUsage);
  RunOptions options;
  if (auto file = parser.Value("settings")) options.settings = qz::ClientSettings::LoadFile(*file);
  if (auto server = parser.Value("server")) options.settings.updateServer = *server;
  if (auto ca = parser.Value("ca-file")) options.settings.caFile = *ca;
  if (parser.Has("offline")) options.settings.offline = true;
  if (auto data = parser.Value("data")) options.data = *data;
  std::string clock = parser.ValueOr("clock", "real");
  if (clock != "sim" && clock != "real") throw engine::UsageError("--clock must be sim or real, not '" + clock + "'");
  options.simulated = clock == "sim";
  if (auto frames = parser.Value("frames")) options.frames = ParseNumber<int>(*frames, "frames");
  if (auto timeout = parser.Value("timeout")) options.timeout = ParseNumber<double>(*timeout, "timeout");
  if (auto confirm = parser.Value("confirm-after")) options.confirmAfter = ParseNumber<int>(*confirm, "confirm-after");
  if (auto status = parser.Value("status")) options.status = *status;
  if (auto input = parser.Value("input")) options.input = *input;
  if (auto screen = parser.Value("screen")) {
    auto x = screen->find('x');
    if (x == std::string::npos) throw engine::UsageError("--screen needs WIDTHxHEIGHT, not '" + *screen + "'");
    options.screenWidth = ParseNumber<int>(screen->substr(0, x), "screen");
    options.screenHeight = ParseNumber<int>(screen->substr(x + 1), "screen");
    if (options.screenWidth < 1 || options.screenHeight < 1 || options.screenWidth > 16384 || options.screenHeight > 16384)
      throw engine::UsageError("--screen sizes must lie between 1 and 16384, not '" + *screen + "'");
  }
  if (auto level = parser.Value("log-level")) {
    try {
      engine::Debug::SetLevel(engine::Debug::ParseLevel(*level));
    } catch (const std::invalid_argument&) {
      throw engine::UsageError("--log-level must be error, warning or info, not '" + *level + "'");
    }
  }
  return options;
}

void RegisterSceneTypes() {
  engine::ui::RegisterWidgetTypes();
  qz::UIEvent::RegisterComponentType();
  qz::UISlider::RegisterComponentType();
  QZResourceManager::RegisterComponentType();
  qz::Main::RegisterComponentType();
}

bool MessageVisible() {
  if (!QZResourceManager::HasInstance()) return false;
  engine::GameObject* panel = QZResourceManager::instance()->uiResource;
  return engine::Object::IsAlive(panel) && panel->activeInHierarchy();
}

// Presses the panel's confirm button once, N frames after the panel appears.
class ConfirmPresser {
 public:
  explicit ConfirmPresser(std::optional<int> afterFrames) : afterFrames_(afterFrames) {}
  void AfterFrame() {
    if (!afterFrames_ || pressed_) return;
    if (!MessageVisible()) {
      framesVisible_ = -1;
      return;
    }
    if (++framesVisible_ < *afterFrames_) return;
    engine::GameObject* panel = QZResourceManager::instance()->uiResource;
    if (engine::Transform* button = panel->transform()->Find("Image_BG/Image_ChooseDone")) {
      engine::ui::EventSystem::Tap(button->gameObject());
      pressed_ = true;
    }
  }

 private:
  std::optional<int> afterFrames_;
  int framesVisible_ = -1;
  bool pressed_ = false;
};

nlohmann::json Status(int frames) {
  nlohmann::json message{{"visible", false}, {"text", ""}};
  nlohmann::json loading{{"visible", false}, {"caption", ""}, {"progress", 0.0}};
  if (QZResourceManager::HasInstance()) {
    QZResourceManager* rm = QZResourceManager::instance();
    message["visible"] = MessageVisible();
    if (engine::Object::IsAlive(rm->text_Content)) message["text"] = rm->text_Content->text();
    loading["visible"] = engine::Object::IsAlive(rm->uiLoading) && rm->uiLoading->activeInHierarchy();
    if (engine::Object::IsAlive(rm->loadingText_Loading)) loading["caption"] = rm->loadingText_Loading->text();
    if (engine::Object::IsAlive(rm->loadingSlider)) loading["progress"] = rm->loadingSlider->value();
  }
  return {
      {"frames", frames},
      {"quit", engine::Application::isQuitRequested()},
      {"bootState", std::string(qz::Main::StateName(qz::Main::state()))},
      {"resourceState", std::string(QZResourceManager::StateName(QZResourceManager::state()))},
      {"initialized", QZResourceManager::initialized},
      {"luaInitialized", QZResourceManager::luaInitialized},
      {"resourceVersion", QZResourceManager::resourceVersion},
      {"message", message},
      {"loading", loading},
      {"openedUrls", engine::Application::openedUrls()},
  };
}

void WriteStatus(const std::filesystem::path& path, int frames) {
  std::ofstream out(path);
  out << Status(frames).dump(2) << "\n";
  if (!out) throw std::runtime_error("cannot write the status file " + path.string());
}

int Run(const std::vector<std::string>& args) {
  for (const auto& arg : args)
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
  RunOptions options = ParseOptions(args);
  options.settings.Apply();
  if (options.data) {
    std::filesystem::create_directories(*options.data);
    engine::Application::SetPersistentDataPath(std::filesystem::absolute(*options.data));
  }

  engine::FrameLoop loop(engine::FrameLoop::Options{.simulated = options.simulated});
  engine::Screen::SetResolution(options.screenWidth, options.screenHeight);
  if (options.input) engine::ui::ScriptedInput::Feed(engine::ui::ScriptedInput::LoadFile(*options.input));
  RegisterSceneTypes();
  qz::InstallClientBindings();
  engine::SceneManager::LoadSceneFile(engine::Application::builtinResourcesPath() / "StartScene.json");

  ConfirmPresser presser(options.confirmAfter);
  engine::FrameLoop::Limits limits;
  limits.maxFrames = options.frames;
  limits.timeoutSeconds = options.timeout;
  limits.until = [&] {
    presser.AfterFrame();
    return false;
  };
  int frames = loop.Run(limits);
  if (options.status) WriteStatus(*options.status, frames);
  return 0;
}

engine::CommandTable::Registration reg("qzclient", {"run", "runs the client against an update server", Run});

}  // namespace
