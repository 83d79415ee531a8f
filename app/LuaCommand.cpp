// qzclient lua [--data DIR] FILE [ARG...]: runs one Lua file in a fully bound
// host state, initialised as the boot sequence initialises it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "boot/ClientBindings.h"
#include "boot/ManagerName.h"
#include "boot/NotiConst.h"
#include "boot/StartUpCommand.h"
#include "engine/Application.h"
#include "engine/CommandLine.h"
#include "engine/FrameLoop.h"
#include "engine/framework/Facade.h"
#include "lua/LuaManager.h"
#include "lua/LuaTasks.h"
#include "lua/binding/LuaError.h"

namespace {

constexpr const char* kUsage = "usage: qzclient lua [--data DIR] FILE [ARG...]";
constexpr const char* kHelp =
    "usage: qzclient lua [--data DIR] FILE [ARG...]\n"
    "\n"
    "Runs FILE in a Lua state bound as the client binds it (the framework started,\n"
    "LuaManager initialised). Modules are searched in DIR/Lua, then in the folder of\n"
    "FILE. The arguments are in the table arg (arg[0] is FILE). Tasks started with\n"
    "coroutine.start keep running, frame by frame on the simulated clock, until they\n"
    "end or the script quits.\n"
    "\n"
    "  --data DIR   the persistent data folder (default: a fresh temporary folder)\n"
    "  --help       this text\n"
    "\n"
    "Exit status: 0 when the file ran, 1 with the Lua error and traceback on stderr.\n";

constexpr int kMaxFrames = 1000000;

struct Options {
  std::filesystem::path data;
  std::filesystem::path file;
  std::vector<std::string> args;
  bool help = false;
};

// Options stop at FILE: whatever follows belongs to the script.
Options Parse(const std::vector<std::string>& args) {
  Options options;
  std::size_t i = 0;
  for (; i < args.size() && args[i].starts_with("--"); ++i) {
    if (args[i] == "--help") {
      options.help = true;
    } else if (args[i] == "--data" && i + 1 < args.size()) {
      options.data = args[++i];
    } else if (args[i].starts_with("--data=")) {
      options.data = args[i].substr(7);
    } else {
      throw engine::UsageError("unknown option " + args[i] + "\n" + kUsage);
    }
  }
  if (options.help) return options;
  if (i == args.size()) throw engine::UsageError(std::string("missing FILE\n") + kUsage);
  options.file = args[i++];
  options.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return options;
}

// A fresh folder below the system's temporary folder, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qzclient-lua-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder in " + pattern);
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string ReadScript(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream code;
  code << in.rdbuf();
  return code.str();
}

void SetArgTable(qz::LuaState& state, const Options& options) {
  lua_State* L = state.L();
  lua_createtable(L, static_cast<int>(options.args.size()), 1);
  lua_pushstring(L, options.file.string().c_str());
  lua_rawseti(L, -2, 0);
  for (std::size_t i = 0; i < options.args.size(); ++i) {
    lua_pushstring(L, options.args[i].c_str());
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  lua_setglobal(L, "arg");
}

int RunScript(const Options& options) {
  engine::FrameLoop loop;
  std::optional<ScratchFolder> scratch;
  std::filesystem::path data = options.data;
  if (data.empty()) data = scratch.emplace().path();
  engine::Application::SetPersistentDataPath(std::filesystem::absolute(data));

  qz::InstallClientBindings();
  engine::Facade& facade = engine::Facade::Instance();
  facade.RegisterCommand<qz::StartUpCommand>(qz::NotiConst::START_UP, engine::Facade::Runs::Once);
  facade.SendMessageCommand(qz::NotiConst::START_UP);
  auto* lua = facade.GetManager<qz::LuaManager>(qz::ManagerName::Lua);
  lua->Initialize();
  qz::LuaState& state = *lua->luaState();
  std::filesystem::path file = std::filesystem::absolute(options.file);
  state.AddSearchPath(file.parent_path());
  SetArgTable(state, options);

  std::string code = ReadScript(options.file);
  try {
    state.DoBuffer(code, "@" + options.file.string());
    for (int frame = 0; frame < kMaxFrames && lua->luaTasks() && lua->luaTasks()->count() > 0 &&
                        !engine::Application::isQuitRequested();
         ++frame)
      loop.Step();
  } catch (const qz::LuaError& failure) {
    std::cout.flush();
    std::cerr << failure.what() << "\n";
    lua->Close();
    return 1;
  }
  std::cout.flush();
  lua->Close();
  return 0;
}

int Run(const std::vector<std::string>& args) {
  Options options = Parse(args);
  if (options.help) {
    std::cout << kHelp;
    return 0;
  }
  return RunScript(options);
}

engine::CommandTable::Registration reg("qzclient", {"lua", "run one Lua file in a fully bound host state", Run});

}  // namespace
