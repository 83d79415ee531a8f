// qzclient lua [--data DIR] [--unsafe] FILE [ARG...]: runs one Lua file in a
// fully bound host state, initialised as the boot sequence initialises it;
// qzclient lua --api: the reference of the binding surface as Markdown.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "boot/ClientBindings.h"
#include "boot/ManagerName.h"
#include "boot/NotiConst.h"
#include "boot/StartUpCommand.h"
#include "engine/Application.h"
#include "engine/CommandLine.h"
#include "engine/WholeFile.h"
#include "services/kits/Kits.h"
#include "engine/FrameLoop.h"
#include "engine/framework/Facade.h"
#include "lua/LuaApiReference.h"
#include "lua/LuaManager.h"
#include "lua/LuaSandbox.h"
#include "lua/LuaTasks.h"
#include "lua/binding/LuaError.h"

namespace {

constexpr const char* kUsage =
    "usage: qzclient lua [--data DIR] [--unsafe] [--store FILE] FILE [ARG...] | qzclient lua --api";
constexpr const char* kHelp =
    "usage: qzclient lua [--data DIR] [--unsafe] [--store FILE] FILE [ARG...]\n"
    "       qzclient lua --api\n"
    "\n"
    "Runs FILE in a Lua state bound as the client binds it (the framework started,\n"
    "LuaManager initialised), in the sandbox of downloaded scripts: no os.execute,\n"
    "io.popen, native modules, ffi or environment; files only inside the data folder;\n"
    "source text only (docs/scripting.md). Modules are searched in DIR/Lua, then in\n"
    "the folder of FILE. The arguments are in the table arg (arg[0] is FILE). Tasks\n"
    "started with coroutine.start keep running, frame by frame on the simulated clock,\n"
    "until they end or the script quits (os.exit), for at most 1000000 frames.\n"
    "\n"
    "  --data DIR   the persistent data folder (default: a fresh temporary folder,\n"
    "               removed at the end)\n"
    "  --unsafe     the standard Lua libraries instead of the sandbox (for tools that\n"
    "               need the OS); os.exit still ends the run through the host\n"
    "  --store FILE the local store, identity provider and payment service the phone\n"
    "               services talk to: products, unconsumed purchases and the outcome of\n"
    "               each purchase, payment and login (docs/services.md)\n"
    "  --api        write the reference of the whole binding surface (every class,\n"
    "               method, property and enumeration) as Markdown to standard output;\n"
    "               docs/lua-api.md is this text\n"
    "  --help       this text\n"
    "\n"
    "Exit status: 0 when the file and every task it started ran; the status given to\n"
    "os.exit; 1 when FILE is not a readable file, the file or one of its tasks failed\n"
    "(the Lua error and traceback on stderr) or tasks were still running at the frame\n"
    "limit; 2 for a usage error.\n";

constexpr int kMaxFrames = 1000000;

// What the command line asked for. An empty data path means a temporary folder and an empty store
// path means no store file; file and args stay empty when help or api is set.
struct Options {
  std::filesystem::path data;
  std::filesystem::path file;
  std::vector<std::string> args;
  bool help = false;
  bool api = false;
  bool unsafe = false;
  std::filesystem::path store;
};

// Options stop at FILE: whatever follows belongs to the script.
Options Parse(const std::vector<std::string>& args) {
  Options options;
  std::size_t i = 0;
  // Ends at the first argument that does not start with "--". An option that needs a value but
  // comes last fails its size check and so ends up in the unknown option error.
  for (; i < args.size() && args[i].starts_with("--"); ++i) {
    if (args[i] == "--help") {
      options.help = true;
    } else if (args[i] == "--api") {
      options.api = true;
    } else if (args[i] == "--unsafe") {
      options.unsafe = true;
    } else if (args[i] == "--data" && i + 1 < args.size()) {
      // The extra increment steps over the value, which is taken as it stands even when it starts
      // with "--".
      options.data = args[++i];
    } else if (args[i].starts_with("--data=")) {
      options.data = args[i].substr(7);
    } else if (args[i] == "--store" && i + 1 < args.size()) {
      options.store = args[++i];
    } else {
      throw engine::UsageError("unknown option " + args[i] + "\n" + kUsage);
    }
  }
  // Help wins over the other options and needs no FILE, but an unknown option has already thrown
  // by now.
  if (options.help) return options;
  if (options.api) {
    if (i != args.size()) throw engine::UsageError(std::string("--api takes no FILE\n") + kUsage);
    return options;
  }
  if (i == args.size()) throw engine::UsageError(std::string("missing FILE\n") + kUsage);
  options.file = args[i++];
  // With --unsafe a.lua --x, i is 1 at FILE and 2 here, so the script gets the single argument
  // "--x" and this command never interprets it.
  options.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return options;
}

// A fresh folder below the system's temporary folder, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string;
    // after the call it holds the name of the folder that was made.
    std::string pattern = (std::filesystem::temp_directory_path() / "qzclient-lua-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder in " + pattern);
    path_ = pattern;
  }
  ~ScratchFolder() {
    // The overload with an error code keeps remove_all from throwing file system errors out of a
    // destructor; a folder that cannot be removed is left behind silently.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole file; throws naming it when it is not a readable file (missing,
// a folder, no permission).
std::string ReadScript(const std::filesystem::path& file) {
  std::error_code error;
  std::optional<std::string> code;
  // With an error code this answers false instead of throwing for a missing or unreachable path,
  // so code stays empty and such cases share the one message below.
  if (std::filesystem::is_regular_file(file, error))
    code = engine::WholeFile::TryReadText(file, engine::WholeFile::kNoLimit, error);
  if (!code) throw std::runtime_error(file.string() + " is not a readable file");
  return std::move(*code);
}

// Builds the global table arg as the standard Lua interpreter does: the script's name at index 0
// and its arguments from 1.
void SetArgTable(qz::LuaState& state, const Options& options) {
  lua_State* L = state.L();
  // Makes room for the arguments in the array part and for one more entry, since key 0 lies
  // outside the array part.
  lua_createtable(L, static_cast<int>(options.args.size()), 1);
  lua_pushstring(L, options.file.string().c_str());
  // Index -2 is the table, just below the value pushed last; rawseti pops that value, so the table
  // is on top again for the next round.
  lua_rawseti(L, -2, 0);
  for (std::size_t i = 0; i < options.args.size(); ++i) {
    lua_pushstring(L, options.args[i].c_str());
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  lua_setglobal(L, "arg");
}

// The framework started and LuaManager initialised over the data folder, as
// the boot sequence does.
qz::LuaManager& StartHost(const std::filesystem::path& data, bool sandboxed) {
  // Made absolute so that a later change of the working directory cannot move the data folder.
  engine::Application::SetPersistentDataPath(std::filesystem::absolute(data));
  qz::InstallClientBindings();
  // Set on the class before a manager is fetched, so the choice is in place when Initialize runs
  // below.
  qz::LuaManager::SetSandboxed(sandboxed);
  engine::Facade& facade = engine::Facade::Instance();
  facade.RegisterCommand<qz::StartUpCommand>(qz::NotiConst::START_UP, engine::Facade::Runs::Once);
  facade.SendMessageCommand(qz::NotiConst::START_UP);
  // The pointer is used without a check, so this relies on a manager being registered under that
  // name once START_UP has been handled.
  auto* lua = facade.GetManager<qz::LuaManager>(qz::ManagerName::Lua);
  lua->Initialize();
  return *lua;
}

// The exit status of a run that has ended: what os.exit asked for, else 1
// when the file or a task failed.
int ExitStatus(bool fileFailed, const qz::LuaManager& lua) {
  // A status given to os.exit comes first, even when the file or a task failed: os.exit(0) after a
  // failed task still gives 0.
  if (std::optional<int> requested = qz::LuaSandbox::exitStatus()) return *requested;
  if (fileFailed) return 1;
  std::size_t failedTasks = lua.luaTasks() ? lua.luaTasks()->failures() : 0;
  // After a quit request the tasks left over do not count, because the run was meant to stop;
  // otherwise tasks remaining here mean that the frame limit was reached.
  std::size_t waitingTasks = lua.luaTasks() && !engine::Application::isQuitRequested() ? lua.luaTasks()->count() : 0;
  if (failedTasks > 0)
    std::cerr << "qzclient lua: " << failedTasks << (failedTasks == 1 ? " Lua task" : " Lua tasks") << " failed\n";
  if (waitingTasks > 0)
    std::cerr << "qzclient lua: stopped after " << kMaxFrames << " frames with " << waitingTasks
              << (waitingTasks == 1 ? " Lua task" : " Lua tasks") << " still running\n";
  return failedTasks > 0 || waitingTasks > 0 ? 1 : 0;
}

int RunScript(const Options& options) {
  // Read before the host starts, so an unreadable FILE fails without a temporary folder or a Lua
  // state having been made.
  std::string code = ReadScript(options.file);
  engine::FrameLoop loop;
  // Filled only when --data is missing. The folder goes when this function returns, which is after
  // lua.Close() on the normal path, so it outlasts the Lua state's use of it.
  std::optional<ScratchFolder> scratch;
  std::filesystem::path data = options.data;
  if (data.empty()) data = scratch.emplace().path();
  if (!options.store.empty()) qz::kits::Kits::ConfigureFromFile(options.store);
  qz::LuaManager& lua = StartHost(data, !options.unsafe);
  qz::LuaState& state = *lua.luaState();
  // The standard os.exit would end the process on the spot and skip the cleanup below, so the
  // host's own version is installed for the unsandboxed state.
  if (options.unsafe) qz::LuaSandbox::InstallHostExit(state);
  // Made absolute before the parent is taken: the parent of a plain "a.lua" would be an empty
  // path, while this way it is the working directory.
  state.AddSearchPath(std::filesystem::absolute(options.file).parent_path());
  SetArgTable(state, options);

  bool failed = false;
  try {
    // The leading "@" tells Lua that the chunk's name is a file name, which is how it then appears
    // in error messages and tracebacks.
    state.DoBuffer(code, "@" + options.file.string());
    // The conditions are tested before each step, so a file that starts no task, or that has
    // already asked to quit, runs no frame at all.
    for (int frame = 0; frame < kMaxFrames && lua.luaTasks() && lua.luaTasks()->count() > 0 &&
                        !engine::Application::isQuitRequested();
         ++frame)
      loop.Step();
  } catch (const qz::LuaError& failure) {
    failed = true;
    // Sends the script's own output out first, so that it comes before the error text when both
    // streams go to the same place.
    std::cout.flush();
    // With an exit status recorded, the error is taken as part of the script's exit and is not
    // printed.
    if (!qz::LuaSandbox::exitStatus()) std::cerr << failure.what() << "\n";
  }
  std::cout.flush();
  // Has to come before Close, since it still reads the task counts from the manager.
  int status = ExitStatus(failed, lua);
  lua.Close();
  return status;
}

// Starts a whole host although no script runs, because the reference is made from the class
// registry of a live Lua state. The temporary folder keeps the user's own data folder out of it.
int WriteApiReference() {
  ScratchFolder scratch;
  qz::LuaManager& lua = StartHost(scratch.path(), true);
  std::cout << qz::LuaApiReference::Markdown(lua.luaState()->registry().Summaries());
  lua.Close();
  return 0;
}

int Run(const std::vector<std::string>& args) {
  Options options = Parse(args);
  if (options.help) {
    std::cout << kHelp;
    return 0;
  }
  if (options.api) return WriteApiReference();
  return RunScript(options);
}

// Constructing this object at program start enters the command in the table; nothing else here
// refers to Run.
engine::CommandTable::Registration reg("qzclient", {"lua", "run one Lua file in a fully bound host state", Run});

}  // namespace
