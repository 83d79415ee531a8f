// qzclient run: the client itself, from the start scene to the game loop.
#include <charconv>
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "DataFolder.h"
#include "FrameWatchdog.h"
#include "ProgressBar.h"
#include "RunOutcome.h"
#include "RunSummary.h"
#include "StartSceneLook.h"
#include "boot/ClientBindings.h"
#include "boot/Main.h"
#include "download/ClientSettings.h"
#include "engine/Application.h"
#include "engine/CommandLine.h"
#include "engine/DataFolderLock.h"
#include "engine/Debug.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/WholeFile.h"
#include "engine/render/Display.h"
#include "engine/SceneManager.h"
#include "engine/ui/CanvasDrawList.h"
#include "services/kits/Kits.h"
#include "engine/Screen.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScriptedInput.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/ui/WidgetTypes.h"
#include "engine/ui/WindowInput.h"
#include "resources/QZResourceManager.h"
#include "sprites/JmpDrawer.h"
#include "ui/TextWidgetTypes.h"
#include "ui/UIEvent.h"
#include "ui/UIComponentTypes.h"
#include "ui/UISlider.h"
#include "ui/UIWidgetTypes.h"

namespace {

using qz::QZResourceManager;

constexpr const char* kUsage =
    "Usage: qzclient run [--server URL] [--data DIR] [--clock sim|real] [--frames N] [--timeout SECONDS]\n"
    "                    [--confirm-after N] [--status FILE] [--log-level error|warning|info]\n"
    "                    [--input FILE] [--store FILE] [--screenshot FILE.png[@FRAME]]... [--screen WxH]\n"
    "                    [--streaming-assets DIR] [--window [--fps N]]\n"
    "                    [settings options]";

// Put together at run time because the settings section comes from ClientSettings, the same class
// that supplies those options to ParseArguments.
std::string Help() {
  return std::string(kUsage) +
         "\n\n"
         "Runs the client: the start scene, the boot sequence and the per-frame loop.\n"
         "\n"
         "  --server URL           update server base address, ending in /vud/ (the same as\n"
         "                         --update-server)\n"
         "  --data DIR             persistent data folder (made when missing); default: one per\n"
         "                         update server, $XDG_DATA_HOME/qzclient/<host>_<port>/ (else\n"
         "                         ~/.local/share/qzclient/<host>_<port>/)\n"
         "  --clock sim|real       sim: every frame advances all clocks by 1/30 s without sleeping;\n"
         "                         real (default): real time, at most 30 frames per second\n"
         "  --frames N             stop after N frames\n"
         "  --timeout SECONDS      stop after this much real time\n"
         "  --confirm-after N      N frames after a message appears, press its confirm button once\n"
         "  --status FILE          write the final state as one JSON object\n"
         "  --log-level LEVEL      what the engine's log writes to standard error: error (default),\n"
         "                         warning or info (info adds a summary of the run at its end)\n"
         "  --input FILE           scripted pointer and keyboard input: JSON lines\n"
         "                         {\"frame\": N, \"type\": \"down\"|\"up\"|\"move\"|\"scroll\"|\"key\"|\"text\",\n"
         "                          \"x\": ..., \"y\": ..., \"button\": ..., \"key\": ..., \"text\": ...}\n"
         "                         in screen pixels from the bottom left (see docs/ui-templates.md)\n"
         "  --store FILE           the local store, identity provider and payment service of the\n"
         "                         phone services (docs/services.md)\n"
         "  --streaming-assets DIR the application's packaged read-only files (the streaming-assets\n"
         "                         folder): where ClientHost.GameManager's extraction copies from\n"
         "                         (default: none)\n"
         "  --screenshot FILE.png[@FRAME]\n"
         "                         write the frame drawn after frame FRAME (counted from 1; without\n"
         "                         @FRAME the last frame) as a PNG file; repeatable\n"
         "  --screen WxH           the screen size: of the frame drawn and of the UI's layout\n"
         "                         (default 1280x720)\n"
         "  --window               show the frames in an SDL2 window (needs a display; real clock);\n"
         "                         its mouse, touch and keyboard go to the UI, so a person presses\n"
         "                         a fatal message's button there\n"
         "  --fps N                frames per second of the real clock (default 30)\n"
         "\n"
         "Frames are drawn with OpenGL ES 3, headless by default (EGL on Mesa's surfaceless platform).\n"
         "\n"
         "Settings (docs/settings.md):\n" +
         qz::ClientSettings::OptionsHelp() +
         "\n"
         "Exit status: 0 the game quit by itself or the frame limit was reached; 3 a fatal message\n"
         "was shown (without --confirm-after the run ends as soon as it appears; with it, once\n"
         "the button has been pressed); 4 --timeout ended the run; 1 any other failure (settings,\n"
         "data folder, an exception); 2 a usage error. Every non-zero end says why in one line on\n"
         "standard error. A second run on the same data folder waits up to 3 s for the first to end,\n"
         "then fails (status 1).\n";
}

constexpr std::chrono::seconds kDataFolderWait{3};

// The command line as values. Zero in frames or timeout means that no such limit was given, while
// confirmAfter is optional because 0 is a real choice there: press in the very frame the message
// is first seen.
struct RunOptions {
  qz::ClientSettings settings;
  std::filesystem::path data;
  bool simulated = false;
  int frames = 0;
  double timeout = 0;
  std::optional<int> confirmAfter;
  std::optional<std::filesystem::path> status;
  engine::render::DisplayOptions display;
  std::optional<std::filesystem::path> input;
  std::optional<std::filesystem::path> store;
  std::optional<std::filesystem::path> streamingAssets;
};

// Accepts a number only when it fills the whole text. from_chars ignores the locale and skips no
// spaces, so "10s" fails on the end pointer, " 5" and "99999999999" for an int fail on the error
// code, and "-1" parses but is refused by the sign test.
template <class N>
N ParseNumber(const std::string& text, const std::string& option) {
  N value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0)
    throw engine::UsageError("--" + option + " needs a number of 0 or more, not '" + text + "'");
  return value;
}

// Joins the options of ClientSettings with this command's own, so both are read in one pass. An
// option named in neither list is unknown to the parser, so a new one has to be added here as well
// as in ParseOptions. The option screenshot has a list of its own because it may be repeated.
engine::ArgParser ParseArguments(const std::vector<std::string>& args) {
  std::vector<std::string> valueOptions = qz::ClientSettings::ValueOptions();
  valueOptions.insert(valueOptions.end(),
                      {"server", "data", "clock", "frames", "timeout", "confirm-after", "status", "log-level", "screen", "fps", "input", "store",
                       "streaming-assets"});
  std::vector<std::string> flagOptions = qz::ClientSettings::FlagOptions();
  flagOptions.insert(flagOptions.end(), {"help", "window"});
  return engine::ArgParser(args, valueOptions, flagOptions, {"screenshot"});
}

// Turns the parsed arguments into RunOptions and refuses combinations that contradict each other.
// Apart from the log level, which it sets at once, it changes no global state itself; Run applies
// the rest.
RunOptions ParseOptions(const engine::ArgParser& parser) {
  parser.ExpectPositional(0, 0, kUsage);
  if (parser.Has("server") && parser.Has("update-server"))
    throw engine::UsageError("--server and --update-server name the same setting; give one");
  RunOptions options;
  options.settings = qz::ClientSettings::FromArguments(parser);
  // Overwrites what FromArguments filled in. The check above has made sure that --update-server
  // was not given too, so no value from the command line is lost.
  if (auto server = parser.Value("server")) options.settings.updateServer = *server;
  std::string clock = parser.ValueOr("clock", "real");
  if (clock != "sim" && clock != "real") throw engine::UsageError("--clock must be sim or real, not '" + clock + "'");
  options.simulated = clock == "sim";
  options.display = engine::render::DisplayOptions::Parse(parser);
  if (options.display.window && options.simulated)
    throw engine::UsageError("--window runs on the real clock, not --clock sim");
  if (auto frames = parser.Value("frames")) options.frames = ParseNumber<int>(*frames, "frames");
  if (auto timeout = parser.Value("timeout")) options.timeout = ParseNumber<double>(*timeout, "timeout");
  if (auto confirm = parser.Value("confirm-after")) options.confirmAfter = ParseNumber<int>(*confirm, "confirm-after");
  if (auto status = parser.Value("status")) options.status = *status;
  if (auto input = parser.Value("input")) options.input = *input;
  if (auto store = parser.Value("store")) options.store = *store;
  if (auto folder = parser.Value("streaming-assets")) options.streamingAssets = *folder;
  if (auto level = parser.Value("log-level")) {
    try {
      // Takes effect here rather than in Run, so the level already holds while the settings are
      // applied and the engine starts.
      engine::Debug::SetLevel(engine::Debug::ParseLevel(*level));
    } catch (const std::invalid_argument&) {
      throw engine::UsageError("--log-level must be error, warning or info, not '" + *level + "'");
    }
  }
  // Comes after --server has been merged, because the default folder is named after the server.
  // Default is called only without --data, so a system with neither XDG_DATA_HOME nor HOME can
  // still run when --data is given.
  options.data = parser.Value("data") ? std::filesystem::path(*parser.Value("data"))
                                      : DataFolder::Default(options.settings.updateServer);
  return options;
}

// Run calls this before it loads the scene file, so the component types are known by the time the
// scene's objects are made.
void RegisterSceneTypes() {
  engine::ui::RegisterWidgetTypes();
  qz::UIEvent::RegisterComponentType();
  qz::UISlider::RegisterComponentType();
  qz::RegisterUIComponentTypes();
  QZResourceManager::RegisterComponentType();
  qz::Main::RegisterComponentType();
  qz::JmpDrawer::RegisterComponentType();
  engine::ParticleSystem::RegisterComponentType();
  qz::RegisterUIWidgetTypes();
  qz::RegisterTextWidgetTypes();
}

// The message is the resource manager's uiResource panel. It counts as visible only while the
// manager exists, the panel has not been destroyed and it is active along with its parents; the
// checks run in that order because each one needs the one before.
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
      // A message that goes away before its press starts the count afresh when it comes back.
      framesVisible_ = -1;
      return;
    }
    // The count goes from -1 to 0 in the first visible frame. With N = 2 it reads 0, 1, 2 and the
    // press falls in the third visible frame, two after the first; with N = 0 it falls in the
    // first.
    if (++framesVisible_ < *afterFrames_) return;
    // Needs no check of its own, since MessageVisible has just found the manager and a live panel.
    engine::GameObject* panel = QZResourceManager::instance()->uiResource;
    // If the button is not there yet, pressed_ stays false and the search is repeated in the next
    // frame, because the count is already past the limit.
    if (engine::Transform* button = panel->transform()->Find("Image_BG/Image_ChooseDone")) {
      engine::ui::EventSystem::Tap(button->gameObject());
      // Never reset, so a second message later in the run is not pressed.
      pressed_ = true;
    }
  }
  bool pressed() const { return pressed_; }

 private:
  std::optional<int> afterFrames_;
  int framesVisible_ = -1;
  bool pressed_ = false;
};

// Starts from default values so that the message and loading objects have the same keys even when
// no resource manager exists. The widgets are tested one by one, as each can be destroyed on its
// own while the others live on.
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
  const std::string text = Status(frames).dump(2) + "\n";
  // Wraps a write failure so that the message names the status file; the exception then leaves Run
  // instead of the status the run would have returned.
  try {
    engine::WholeFile::Write(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  } catch (const std::exception& failure) {
    throw std::runtime_error("cannot write the status file " + path.string() + ": " + failure.what());
  }
}

// How long past --timeout a frame may go on before the run ends without it.
constexpr double kWatchdogGraceSeconds = 2;

void UseDataFolder(const std::filesystem::path& folder) {
  std::error_code error;
  // A folder that already exists is no error here. The second test covers a path that exists
  // without being a folder while no error was reported.
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder))
    throw std::runtime_error("cannot use the data folder " + folder.string() + ": " +
                             (error ? error.message() : "not a folder"));
  // Absolute, so that the path keeps its meaning if the working directory changes during the run.
  engine::Application::SetPersistentDataPath(std::filesystem::absolute(folder));
}

// How the loop ended, as far as Run needs it: the frames stepped, and whether the time-out was the
// cause.
struct LoopEnd {
  int frames = 0;
  bool timedOut = false;
};

// Steps the frame loop until the game quits, a limit is reached or a fatal
// message ends the run; outcome and summary watch every frame.
LoopEnd RunFrames(const RunOptions& options, engine::render::Display& display, RunOutcome& outcome,
                  RunSummary& summary) {
  // Lives no longer than this function, so its destructor has cleared the line before Run writes
  // its closing lines to standard error.
  std::optional<ProgressBar> progress(std::in_place);
  ConfirmPresser presser(options.confirmAfter);
  // Written by the callback through its reference and read after the loop, where it tells an end
  // caused by a message from a time-out.
  bool stoppedForMessage = false;
  engine::FrameLoop::Limits limits;
  limits.maxFrames = options.frames;
  limits.timeoutSeconds = options.timeout;
  // Headless, nobody presses a fatal message's button: the run ends when it
  // appears, or once --confirm-after has pressed it. In a window a person does.
  limits.until = [&] {
    // The presser goes first, so a press made in this frame is already known to pressed() below;
    // outcome likewise has to look at the frame before fatalMessageShown() is asked.
    presser.AfterFrame();
    display.AfterFrame();
    outcome.AfterFrame();
    progress->AfterFrame();
    summary.AfterFrame();
    // Without --confirm-after the first fatal message is enough. With it both parts must hold, so
    // the run goes on with the message on screen until the button has been pressed.
    stoppedForMessage =
        !options.display.window && outcome.fatalMessageShown() && (!options.confirmAfter || presser.pressed());
    return stoppedForMessage;
  };
  // A frame that never ends (a request blocking the main thread) still ends
  // the run soon after the time-out.
  std::optional<FrameWatchdog> watchdog;
  // Without --timeout no watchdog thread is started, and a frame may then block for as long as it
  // likes.
  if (options.timeout > 0) {
    // With --timeout 30 this fires after 32 s, leaving the loop's own check time to end the run
    // normally. The callback runs on the watchdog's thread while the main thread may be stuck. Its
    // references stay valid because the watchdog is declared after the other helpers and is
    // destroyed on return, before the caller's objects.
    watchdog.emplace(options.timeout + kWatchdogGraceSeconds, RunOutcome::kTimedOut, [&outcome, &options] {
      std::fputs(("qzclient: " + outcome.StuckFrameReason(options.timeout) + "\n").c_str(), stderr);
    });
  }
  LoopEnd end;
  end.frames = engine::FrameLoop::Current()->Run(limits);
  // Run returns just a frame count, so a time-out is found by ruling out the other ends. With
  // --timeout 5 --frames 100, a count of 100 means the frame limit was reached, while 60 without a
  // quit or a stopping message means the time ran out.
  end.timedOut = options.timeout > 0 && !stoppedForMessage && !engine::Application::isQuitRequested() &&
                 !(options.frames > 0 && end.frames >= options.frames);
  return end;
}

// The whole life of a client run. Objects made here are destroyed in reverse order, so the display
// goes before the frame loop, and the lock on the data folder is given up after both.
int Run(const std::vector<std::string>& args) {
  engine::ArgParser parser = ParseArguments(args);
  if (parser.Has("help")) {
    std::cout << Help();
    return 0;
  }
  // Checks the options before anything is applied, so a usage error leaves no data folder behind.
  RunOptions options = ParseOptions(parser);
  options.settings.Apply();
  if (options.store) qz::kits::Kits::ConfigureFromFile(*options.store);
  // Must come before the lock, which is taken on the persistent data path set here and needs the
  // folder to exist.
  UseDataFolder(options.data);
  if (options.streamingAssets)
    engine::Application::SetStreamingAssetsPath(std::filesystem::absolute(*options.streamingAssets));
  // One run per data folder, for the whole run.
  auto folderLock = engine::DataFolderLock::Acquire(engine::Application::persistentDataPath(), kDataFolderWait);

  // RunFrames gets at the loop through FrameLoop::Current() and not through a parameter, so this
  // object has to exist before that call and outlive it.
  engine::FrameLoop loop(engine::FrameLoop::Options{.simulated = options.simulated, .frameRate = options.display.fps});
  engine::render::Display display(options.display);
  // Passed as a callback, so the draw list is built from the canvas as it is when the display asks
  // for it, not as it is now.
  display.set_drawListSource([] { return engine::ui::CanvasDrawList::Build(); });
  display.set_inputSink(engine::ui::WindowInput::Feed);
  if (options.input) engine::ui::ScriptedInput::Feed(engine::ui::ScriptedInput::LoadFile(*options.input));
  RegisterSceneTypes();
  qz::InstallClientBindings();
  // Follows the type registration and the bindings, and precedes StartSceneLook, which has nothing
  // to work on until the scene is loaded.
  engine::SceneManager::LoadSceneFile(engine::Application::builtinResourcesPath() / "StartScene.json");
  StartSceneLook::Apply(engine::Application::builtinResourcesPath());

  // Both are made before the first frame and kept after the loop, since the exit status, the
  // reason and the summary line are drawn from what they saw.
  RunOutcome outcome;
  RunSummary summary;
  const LoopEnd end = RunFrames(options, display, outcome, summary);
  // Written before Finish, so the status file is there even if finishing the display fails.
  if (options.status) WriteStatus(*options.status, end.frames);
  display.Finish();
  if (engine::Debug::Level() == engine::LogType::Info) std::cerr << "qzclient: " << summary.Line(end.frames) << "\n";
  // The time-out is passed in because it was worked out from the loop's end, not seen by outcome.
  // The same value goes to Reason, so the status and the printed line agree.
  const int status = outcome.ExitStatus(end.timedOut);
  if (status != RunOutcome::kSuccess) std::cerr << "qzclient: " << outcome.Reason(end.timedOut, options.timeout) << "\n";
  return status;
}

// Its constructor enters the run command in the table at program start, next to the other qzclient
// commands.
engine::CommandTable::Registration reg("qzclient", {"run", "runs the client against an update server", Run});

}  // namespace
