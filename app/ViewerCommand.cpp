// qzclient viewer: the artists' character viewer, in a window or headless.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>

#include "DataFolder.h"
#include "download/ClientSettings.h"
#include "engine/Application.h"
#include "engine/CommandLine.h"
#include "engine/Debug.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/TextTools.h"
#include "engine/render/Display.h"
#include "engine/ui/CanvasDrawList.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScriptedInput.h"
#include "engine/ui/WidgetTypes.h"
#include "sprites/PlayerViewer.h"
#include "sprites/ViewerShortcuts.h"

namespace {

// Help() starts with this text and ParseOptions() hands it to ExpectPositional(), so a change here
// reaches both.
constexpr const char* kUsage =
    "Usage: qzclient viewer [--data DIR] [--window] [--screen WxH] [--input FILE]\n"
    "                       [--screenshot FILE.png@FRAME]... [--frames N]";

std::string Help() {
  return std::string(kUsage) +
         "\n\n"
         "Shows the character viewer: equipment picture ids, the kind of body, the character's\n"
         "states, action triggers, direction and colour tints, with the character drawn large\n"
         "and its colour table beside it.\n"
         "\n"
         "  --data DIR             the data folder whose \"Jma\" folder holds the character packs\n"
         "                         (*.jmxa); default: the client's persistent data folder, the one\n"
         "                         qzclient run uses without --server ($XDG_DATA_HOME/qzclient/\n"
         "                         default/, else ~/.local/share/qzclient/default/)\n"
         "  --window               show the viewer in an SDL2 window at 30 frames per second, with\n"
         "                         mouse and keyboard (needs a display); closing it ends the run\n"
         "  --screen WxH           the screen size (default 1280x720)\n"
         "  --input FILE           scripted pointer and keyboard input, JSON lines as for qzclient\n"
         "                         run (see docs/ui-templates.md)\n"
         "  --screenshot FILE.png@FRAME\n"
         "                         write the frame drawn after frame FRAME (counted from 1; without\n"
         "                         @FRAME the last frame) as a PNG file; repeatable\n"
         "  --frames N             stop after N frames (headless default: 1, or the last frame a\n"
         "                         screenshot or the input asks for)\n"
         "\n"
         "In the window: left and right arrow keys turn the character, space makes it greet, S\n"
         "writes a screenshot beside the data folder (DIR-viewer-N.png; its path is printed).\n"
         "The animation id and frame shown are in the stage's top-left corner.\n"
         "\n"
         "Without --window the viewer runs headless on the simulated clock (every frame 1/30 s).\n"
         "Exit status: 0 done; 1 a failure (the scene, the packs, a screenshot never taken);\n"
         "2 a usage error.\n";
}

struct ViewerOptions {
  std::filesystem::path data;
  engine::render::DisplayOptions display;
  std::optional<std::filesystem::path> input;
  // 0 means --frames was not given. ParseFrames() refuses anything below 1, so the two cases can't
  // be confused.
  int frames = 0;
};

// The whole text has to be one number: "30x" is refused because parsing stops at the x, and so are
// empty text, "0", a leading "+" and a value too large for int.
int ParseFrames(const std::string& text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1)
    throw engine::UsageError("--frames needs a number of 1 or more, not '" + text + "'");
  return value;
}

ViewerOptions ParseOptions(const engine::ArgParser& parser) {
  parser.ExpectPositional(0, 0, kUsage);
  ViewerOptions options;
  options.display = engine::render::DisplayOptions::Parse(parser);
  // Set after Parse(), which replaces the whole display struct; an earlier value would be lost.
  options.display.fps = 30;
  if (auto frames = parser.Value("frames")) options.frames = ParseFrames(*frames);
  if (auto input = parser.Value("input")) options.input = *input;
  // Without --data the folder follows from the update server of default-constructed client
  // settings.
  options.data = parser.Value("data") ? std::filesystem::path(*parser.Value("data"))
                                      : DataFolder::Default(qz::ClientSettings{}.updateServer);
  return options;
}

// Headless, the run lasts until the last frame anything asks for.
int HeadlessFrames(const ViewerOptions& options, const std::vector<engine::ui::InputEvent>& input) {
  // An explicit --frames wins, even if a screenshot or an input event lies later.
  if (options.frames > 0) return options.frames;
  int frames = 1;
  for (const auto& shot : options.display.screenshots)
    if (shot.frame) frames = std::max(frames, *shot.frame);
  // A screenshot's frame is taken as it is, while an event's gets one added: a shot at frame 10
  // and an event at frame 12 give max(1, 10, 13) = 13. A shot without a frame doesn't lengthen the
  // run.
  for (const auto& event : input) frames = std::max(frames, event.frame + 1);
  return frames;
}

// A window's events in the UI's terms: key names in lower case, as scripted
// input names them.
void FeedWindowEvent(const engine::render::InputEvent& event) {
  using Kind = engine::render::InputEvent::Kind;
  engine::ui::InputEvent out;
  out.position = event.position;
  // A negative pointer id becomes button 0.
  out.button = std::max(event.pointerId, 0);
  switch (event.kind) {
    case Kind::PointerDown: out.type = engine::ui::InputEvent::Type::Down; break;
    case Kind::PointerUp: out.type = engine::ui::InputEvent::Type::Up; break;
    case Kind::PointerMove: out.type = engine::ui::InputEvent::Type::Move; break;
    case Kind::Scroll:
      out.type = engine::ui::InputEvent::Type::Scroll;
      // For scrolling, the position field carries the scroll amount and replaces the pointer
      // position set above.
      out.position = event.delta;
      break;
    case Kind::KeyDown:
      out.type = engine::ui::InputEvent::Type::Key;
      out.key = engine::TextTools::LowerAscii(event.key);
      break;
    case Kind::Text:
      out.type = engine::ui::InputEvent::Type::Text;
      out.text = event.text;
      break;
    // Kinds without a UI counterpart return here, before Feed(), so no half-filled event gets
    // through.
    default: return;
  }
  engine::ui::EventSystem::Feed(out);
}

// Looks the component up afresh on each call, so no caller keeps a pointer across scene changes.
// The result is null when no root object has one, and callers must check for that.
qz::ViewerShortcuts* Shortcuts() {
  for (const auto& root : engine::SceneManager::Roots())
    if (auto* shortcuts = root->GetComponent<qz::ViewerShortcuts>()) return shortcuts;
  return nullptr;
}

// The first free "<data folder>-viewer-N.png" beside the data folder.
std::filesystem::path ScreenshotPath(const std::filesystem::path& data) {
  std::filesystem::path folder = std::filesystem::absolute(data).lexically_normal();
  // A trailing slash survives normalising and leaves the file name empty: "/home/a/data/" becomes
  // "/home/a/data" here, and the first candidate is then "/home/a/data-viewer-1.png".
  if (folder.filename().empty()) folder = folder.parent_path();
  for (int n = 1;; ++n) {
    std::filesystem::path path = folder.parent_path() / (folder.filename().string() + "-viewer-" + std::to_string(n) + ".png");
    std::error_code error;
    // symlink_status doesn't follow links, so a link with a missing target still counts as taken.
    // The error code argument keeps a failed lookup from throwing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return path;
  }
}

// The window's keys go to the viewer's shortcuts first, unless an input
// field is being edited.
void ConnectShortcuts(engine::render::Display& display, const std::filesystem::path& data) {
  display.set_inputSink([](const engine::render::InputEvent& event) {
    // A key that OnKey() accepts ends here. One it turns down goes on to the UI like other events,
    // so typing still reaches an input field. The key is put in lower case first, as
    // FeedWindowEvent() does.
    if (event.kind == engine::render::InputEvent::Kind::KeyDown)
      if (auto* shortcuts = Shortcuts(); shortcuts && shortcuts->OnKey(engine::TextTools::LowerAscii(event.key))) return;
    FeedWindowEvent(event);
  });
  if (auto* shortcuts = Shortcuts()) {
    // Holds the display by reference but the folder by value, since the callback is kept in the
    // component after this function returns. Viewer() has to clear it before the display goes.
    shortcuts->screenshot = [&display, data] {
      const std::filesystem::path path = ScreenshotPath(data);
      try {
        if (!display.WriteScreenshot(path)) return;
        engine::Debug::Log("viewer screenshot: " + path.string());
        // std::endl flushes, so the path shows up at once even when the output goes to a pipe.
        std::cout << "viewer screenshot: " << path.string() << std::endl;
      } catch (const std::exception& failure) {
        // A failed screenshot is only logged, and the viewer keeps running.
        engine::Debug::LogError("viewer screenshot " + path.string() + " failed: " + failure.what());
      }
    };
  }
}

int Viewer(const std::vector<std::string>& args) {
  engine::ArgParser parser(args, {"data", "screen", "input", "frames"}, {"help", "window"}, {"screenshot"});
  // Answered before ParseOptions(), so a bad --frames value beside --help raises no error.
  if (parser.Has("help")) {
    std::cout << Help();
    return 0;
  }
  const ViewerOptions options = ParseOptions(parser);
  engine::Application::SetPersistentDataPath(std::filesystem::absolute(options.data));
  std::vector<engine::ui::InputEvent> input;
  // Loaded once and used twice: Feed() queues the events, and HeadlessFrames() works out the
  // length of the run from them.
  if (options.input) input = engine::ui::ScriptedInput::LoadFile(*options.input);

  engine::FrameLoop loop(engine::FrameLoop::Options{.simulated = !options.display.window, .frameRate = options.display.fps});
  engine::render::Display display(options.display);
  display.set_drawListSource([] { return engine::ui::CanvasDrawList::Build(); });
  engine::ui::ScriptedInput::Feed(input);
  // The widget and component types are registered before LoadSceneFile() builds objects from the
  // JSON. ConnectShortcuts() has to come after it, because it searches the loaded scene's roots.
  engine::ui::RegisterWidgetTypes();
  qz::PlayerViewer::RegisterComponentType();
  qz::ViewerShortcuts::RegisterComponentType();
  engine::SceneManager::LoadSceneFile(engine::Application::builtinResourcesPath() / "PlayerViewer.json");
  ConnectShortcuts(display, options.data);

  engine::FrameLoop::Limits limits;
  // A headless run has no window to close, so it needs a frame count worked out for it. With a
  // window the option is passed on unchanged, 0 when absent.
  limits.maxFrames = options.display.window ? options.frames : HeadlessFrames(options, input);
  limits.until = [&] {
    // The stop condition doubles as a hook for the display's work after a frame. It returns false,
    // so it never ends the run itself.
    display.AfterFrame();
    return false;
  };
  loop.Run(limits);
  if (auto* shortcuts = Shortcuts()) shortcuts->screenshot = nullptr;  // it writes through the display
  display.Finish();
  return 0;
}

// Runs during static initialisation, before main() looks up the table. The name "qzclient" has to
// match the one main() asks for.
engine::CommandTable::Registration reg("qzclient", {"viewer", "shows the artists' character viewer", Viewer});

}  // namespace
