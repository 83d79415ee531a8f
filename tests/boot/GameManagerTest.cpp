/*
 * Drives the game manager through its ways of preparing the data folder: leaving it alone,
 * extracting the packaged assets, or updating it from a file list on a web server. The fixture
 * points the engine's paths into a temporary folder, starts a check, and steps the frame loop
 * until the manager's static initialize flag turns true or a test's own condition holds. Progress
 * is observed through a command that collects the update messages, and results through the files
 * on disk and the requests the server saw. Flags, paths, limits and the facade are process-wide,
 * so they are set before each fixture test and put back after it. The worker thread that performs
 * single downloads is also tested on its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "boot/GameManager.h"
#include "boot/ManagerName.h"
#include "boot/NotiConst.h"
#include "boot/NetworkManager.h"
#include "boot/NotiData.h"
#include "boot/Protocal.h"
#include "boot/ThreadManager.h"
#include "compression/DataBuffer.h"
#include "download/DownloadLimits.h"
#include "engine/Application.h"
#include "engine/FrameLoop.h"
#include "engine/Hash.h"
#include "engine/framework/Facade.h"
#include "lua/LuaManager.h"
#include "lua/LuaTestHost.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::Facade;
using qz::GameManager;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Collects the texts in the order they were sent. A message whose body is not a std::string makes
// any_cast throw, so a changed body type shows up as a failure.
class UpdateMessages : public engine::FrameworkCommand {
 public:
  static inline std::vector<std::string> texts;
  void Execute(const engine::Message& message) override { texts.push_back(std::any_cast<std::string>(message.body)); }
};

// Counts the dispatched server events without looking at their content.
class DispatchedEvents : public engine::FrameworkCommand {
 public:
  static inline int count = 0;
  void Execute(const engine::Message&) override { ++count; }
};

// The two helpers differ only in the case of the hex digits, which the file-list comparison is
// sensitive to.
std::string LowerMd5(const std::string& text) { return engine::Hash::ToHex(engine::Hash::MD5(text), false); }
std::string UpperMd5(const std::string& text) { return engine::Hash::ToHex(engine::Hash::MD5(text), true); }

// Every file below root, as "name=content" (links as "name->target"), sorted.
std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> entries;
  // symlink_status looks at the entry itself and does not follow a link. A missing root gives an
  // empty list instead of an exception.
  if (!fs::exists(fs::symlink_status(root))) return entries;
  // By default the iterator does not descend into linked folders, so a link stays one entry. Plain
  // folders get no entry, which means that an empty folder is invisible in the result.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).generic_string();
    // This test must come first, because is_regular_file follows links and would list a link to a
    // file as that file's content.
    if (entry.is_symlink())
      entries.push_back(name + "->" + fs::read_symlink(entry.path()).generic_string());
    else if (entry.is_regular_file())
      entries.push_back(name + "=" + ReadFile(entry.path()));
  }
  // The order of directory iteration is unspecified, so only sorted lists can be compared.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Runs one game manager against temporary persistent and asset folders. Tests set the flags and
// files they need, then call RunUntilInitialised.
class GameManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    // These values belong to the whole process. They are saved before anything is changed so that
    // TearDown can restore them for other tests.
    savedPersistent_ = engine::Application::persistentDataPath();
    savedAssets_ = engine::Application::streamingAssetsPath();
    savedLimits_ = qz::DownloadLimits::Current();
    engine::Application::SetPersistentDataPath(dir_ / "persistent");
    engine::Application::SetStreamingAssetsPath(dir_ / "assets");
    fs::create_directories(dir_ / "persistent");
    fs::create_directories(dir_ / "assets");
    Facade::Instance().Reset();
    UpdateMessages::texts.clear();
    // The collector is registered before the manager is created, so that no message can be sent
    // unheard.
    Facade::Instance().RegisterCommand<UpdateMessages>(qz::NotiConst::UPDATE_MESSAGE);
    game_ = Facade::Instance().AddManager<GameManager>(qz::ManagerName::Game);
    // Creating the manager has already set the flag, so it is cleared to give the test a fresh
    // start.
    GameManager::initialize = false;
  }
  void TearDown() override {
    // The managers go first, while the temporary paths and flags they may still use are in place.
    Facade::Instance().Reset();
    GameManager::SetFlags({});
    qz::DownloadLimits::Current() = savedLimits_;
    engine::Application::SetPersistentDataPath(savedPersistent_);
    engine::Application::SetStreamingAssetsPath(savedAssets_);
  }

  // The path is asked for at each call, so it follows the persistent path that SetUp has set.
  fs::path data() const { return GameManager::DataPath(); }
  // Runs CheckExtractResource until the manager is initialised again or the
  // condition holds.
  bool RunUntilInitialised(const std::function<bool()>& orElse = [] { return false; }) {
    // The flag may still be true from an earlier run, and the wait would then end before any work
    // was done.
    GameManager::initialize = false;
    game_->CheckExtractResource();
    // The result is true only if the manager was initialised. Ending through orElse or by the
    // limit gives false, so tests of failures expect false here.
    return loop_.StepUntil([&] { return GameManager::initialize || orElse(); }, 20) && GameManager::initialize;
  }

  // Declared first, the loop is destroyed last, after the other members.
  engine::FrameLoop loop_;
  testsupport::TempDir dir_;
  GameManager* game_ = nullptr;
  fs::path savedPersistent_, savedAssets_;
  qz::DownloadLimits savedLimits_;
};

TEST_F(GameManagerTest, CreationKeepsTheObjectAndInitialises) {
  // SetUp has already added a manager, so the facade is emptied to let the creation step run again
  // under the test's eyes.
  Facade::Instance().Reset();
  GameManager::initialize = false;
  // Any value other than 30 would do. It makes the 30 below provably the work of the creation
  // step.
  engine::Application::set_targetFrameRate(60);
  Facade::Instance().AddManager<GameManager>(qz::ManagerName::Game);
  EXPECT_TRUE(GameManager::initialize);
  EXPECT_EQ(engine::Application::targetFrameRate(), 30);
}

// The test sets no flags and so runs with the defaults. The assets hold a valid list and file, so
// an unwanted extraction would have something to copy and would be noticed.
TEST_F(GameManagerTest, BuildFlagsTouchNoFileAndInitialise) {
  WriteFile(dir_ / "assets" / "files.txt", "a.txt|" + LowerMd5("A") + "\n");
  WriteFile(dir_ / "assets" / "a.txt", "A");
  struct Case {
    const char* label;
    bool dataFolderExists;
  };
  for (const Case& c : {Case{"no data folder", false}, Case{"a data folder without lua/", true}}) {
    SCOPED_TRACE(c.label);
    fs::remove_all(data());
    if (c.dataFolderExists) WriteFile(data() / "old.txt", "old");
    // The snapshot covers the whole temporary folder, assets included. It does not show empty
    // folders, which is why the data folder's existence is checked separately below.
    const auto before = Tree(dir_.path());
    EXPECT_TRUE(RunUntilInitialised());
    EXPECT_EQ(Tree(dir_.path()), before);
    EXPECT_EQ(fs::exists(data()), c.dataFolderExists);
    EXPECT_TRUE(UpdateMessages::texts.empty());
  }
}

TEST_F(GameManagerTest, ExtractionEmptiesTheDataFolderAndCopiesEveryListedFile) {
  // With both flags off, a data folder that has no lua folder is emptied and filled from the
  // assets.
  GameManager::SetFlags({.debugMode = false, .updateMode = false});
  // The list holds a plain entry, one in nested folders with a third field, an empty line and a
  // name that climbs out of the folder. Only the first two may be copied.
  WriteFile(dir_ / "assets" / "files.txt",
            "a.txt|" + LowerMd5("A") + "\nsub/deep/b.txt|" + LowerMd5("B") + "|extra\n\n../escape.txt|x\n");
  WriteFile(dir_ / "assets" / "a.txt", "A");
  WriteFile(dir_ / "assets" / "sub" / "deep" / "b.txt", "B");
  WriteFile(dir_ / "assets" / "escape.txt", "E");
  // Both cases link to this folder. Its file must survive, because emptying the data folder has to
  // remove a link and not what it points to.
  WriteFile(dir_ / "outside" / "keep.txt", "keep");

  struct Case {
    const char* label;
    std::function<void()> prepare;
  };
  const std::vector<Case> cases = {
      {"stale files, folders and links inside",
       [&] {
         WriteFile(data() / "stale.txt", "stale");
         WriteFile(data() / "a.txt", "old A");
         WriteFile(data() / "old" / "nested" / "c.txt", "C");
         fs::create_directory_symlink(dir_ / "outside", data() / "link");
       }},
      {"a link in the data folder's place", [&] { fs::create_directory_symlink(dir_ / "outside", data()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears what the previous case left. If the path is a link, remove_all removes the link
    // alone.
    fs::remove_all(data());
    UpdateMessages::texts.clear();
    c.prepare();
    testsupport::LogCapture log;
    ASSERT_TRUE(RunUntilInitialised());
    // The list itself is copied along with the two files it names. The old content of a.txt is
    // replaced, and everything stale is gone.
    EXPECT_EQ(Tree(data()), (std::vector<std::string>{"a.txt=A", "files.txt=" + ReadFile(dir_ / "assets" / "files.txt"),
                                                      "sub/deep/b.txt=B"}));
    // A link in the folder's place must give way to a real folder, or the files would have been
    // written to its target.
    EXPECT_FALSE(fs::is_symlink(data()));
    EXPECT_EQ(Tree(dir_ / "outside"), (std::vector<std::string>{"keep.txt=keep"}));
    // The data folder lies directly below the persistent folder, so this is where "../escape.txt"
    // would have landed.
    EXPECT_FALSE(fs::exists(dir_ / "persistent" / "escape.txt"));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "../escape.txt"));
    // A name is announced before it is refused, so the climbing name has a message although no
    // file follows. The empty line has none.
    EXPECT_EQ(UpdateMessages::texts,
              (std::vector<std::string>{"正在解包文件:>files.txt", "正在解包文件:>a.txt", "正在解包文件:>sub/deep/b.txt",
                                        "正在解包文件:>../escape.txt", "解包完成!!!"}));
    EXPECT_EQ(game_->message(), "");
  }
}

TEST_F(GameManagerTest, AnExtractedDataFolderIsKept) {
  GameManager::SetFlags({.debugMode = false, .updateMode = false});
  WriteFile(dir_ / "assets" / "files.txt", "a.txt|" + LowerMd5("A") + "\n");
  WriteFile(dir_ / "assets" / "a.txt", "A");
  // The lua folder marks the data as already extracted. Without it the same flags would empty the
  // folder, as the test above shows.
  WriteFile(data() / "lua" / "Game.lua", "-- kept");
  // This list differs from the one in the assets, and "x" is no MD5 value. Both must stay as they
  // are, since kept data is neither compared nor checked.
  WriteFile(data() / "files.txt", "kept.txt|x\n");
  WriteFile(data() / "kept.txt", "kept");
  const auto before = Tree(data());
  ASSERT_TRUE(RunUntilInitialised());
  EXPECT_EQ(Tree(data()), before);
  EXPECT_TRUE(UpdateMessages::texts.empty());
}

// Only the parameter of a download notice joins downloadFiles, which is what IsDownOK answers
// from. Extraction notices and unknown names leave the list alone.
TEST_F(GameManagerTest, OnlyDownloadsReportCompletedFiles) {
  game_->OnThreadCompleted(qz::NotiData(qz::NotiConst::UPDATE_EXTRACT, qz::LuaValue("x")));
  game_->OnThreadCompleted(qz::NotiData("Other", qz::LuaValue("y")));
  game_->OnThreadCompleted(qz::NotiData(qz::NotiConst::UPDATE_DOWNLOAD, qz::LuaValue("z")));
  EXPECT_EQ(game_->downloadFiles, (std::vector<std::string>{"z"}));
  EXPECT_TRUE(game_->IsDownOK("z"));
  EXPECT_FALSE(game_->IsDownOK("x"));
}

TEST_F(GameManagerTest, DestroyingItUnloadsTheNetworkAndClosesTheLuaRuntime) {
  auto* lua = Facade::Instance().AddManager<qz::LuaManager>(qz::ManagerName::Lua);
  auto* network = Facade::Instance().AddManager<qz::NetworkManager>(qz::ManagerName::Network);
  Facade::Instance().RegisterCommand<DispatchedEvents>(qz::NotiConst::DISPATCH_MESSAGE);
  DispatchedEvents::count = 0;
  lua->Initialize();
  ASSERT_NE(lua->luaState(), nullptr);
  // No frame is stepped before the destruction, so the event is still queued when the network is
  // unloaded.
  network->AddEvent(qz::Protocal::Message, std::make_shared<qz::DataBuffer>());
  // Destroys the manager within the call, so the Lua state can be checked on the next line. The
  // Lua and network managers themselves stay registered.
  engine::Object::DestroyImmediate(game_);
  EXPECT_EQ(lua->luaState(), nullptr);
  // An event that survived the unload would be dispatched in one of these frames.
  for (int frame = 0; frame < 3; ++frame) loop_.Step();
  EXPECT_EQ(DispatchedEvents::count, 0);  // the queued server event went with the unload
}

TEST(GameManagerLuaTest, ScriptsCheckTheResourcesOfTheOneManager) {
  luatest::LuaTestHost host;
  Facade::Instance().AddManager<GameManager>(qz::ManagerName::Game);
  // Adding the manager has set the flag, so without this line the wait would pass before the
  // script had any effect.
  GameManager::initialize = false;
  host.Run(R"(
    local game = Engine.GameObject.Find("GameManager"):GetComponent(ClientHost.GameManager)
    game:CheckExtractResource())");
  EXPECT_TRUE(host.loop().StepUntil([] { return GameManager::initialize; }, 5));
  // Scripts cannot add a second game manager. The attempt gives nil, and the existing one stays in
  // use.
  EXPECT_EQ(host.Eval("return Engine.GameObject.Find('GameManager'):AddComponent(ClientHost.GameManager)"), "nil");
  GameManager::initialize = false;
  // This time the component is looked up by its name as a string. OnResourceInited sets the flag
  // within the call, with no frame stepped.
  host.Run("Engine.GameObject.Find('GameManager'):GetComponent('ClientHost.GameManager'):OnResourceInited()");
  EXPECT_TRUE(GameManager::initialize);
}

// The file-list update against a loopback web server.
class FileListUpdateTest : public GameManagerTest {
 protected:
  void SetUp() override {
    // The base fixture must run first, because it sets up the paths and the manager. Its TearDown
    // also puts back the flags set here.
    GameManagerTest::SetUp();
    fs::create_directories(dir_ / "web");
    server_.ServeFolder(dir_ / "web");
    // Update mode makes the manager fetch files.txt below this address. Debug mode stays on, and
    // no extraction messages mix with those of the update.
    GameManager::SetFlags({.debugMode = true, .updateMode = true, .webUrl = server_.Url("/")});
  }
  // Counts the requests for exactly this path, which tells a file that was fetched from one that
  // was already in place.
  int Requests(const std::string& path) const {
    auto paths = server_.RequestedPaths();
    return static_cast<int>(std::count(paths.begin(), paths.end(), path));
  }
  bool MessageArrived(const std::string& text) const {
    const auto& texts = UpdateMessages::texts;
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // As a member of the derived class, the server is destroyed before the temporary folder it
  // serves from.
  testsupport::LoopbackServer server_;
};

// The framework's worker thread on its own.
class ThreadManagerTest : public FileListUpdateTest {
 protected:
  void SetUp() override {
    FileListUpdateTest::SetUp();
    // No update has run here to create the data folder, so the fixture creates it.
    fs::create_directories(data());
    thread_ = Facade::Instance().AddManager<qz::ThreadManager>(qz::ManagerName::Thread);
    // The worker accepts only targets below this root.
    thread_->SetDownloadRoot(data());
  }
  // Queues one download, with the address before the target path. Exactly one of the two lists
  // should grow, and only while the loop is being stepped.
  void Download(const std::string& url, const std::string& file) {
    thread_->AddEvent(
        qz::ThreadEvent{qz::NotiConst::UPDATE_DOWNLOAD, {qz::LuaValue(url), qz::LuaValue(file)}},
        [this](const qz::NotiData& data) { completed_.push_back(data.evParam.ToString()); },
        [this](const std::string& error) { failures_.push_back(error); });
  }
  qz::ThreadManager* thread_ = nullptr;
  std::vector<std::string> completed_, failures_;
};

TEST_F(ThreadManagerTest, DownloadsReportTheLocalPathOnTheMainThread) {
  WriteFile(dir_ / "web" / "a.txt", "served A");
  // The folder "sub" does not exist yet, so the download has to create it.
  const std::string file = (data() / "sub" / "a.txt").generic_string();
  Download(server_.Url("/a.txt"), file);
  ASSERT_TRUE(loop_.StepUntil([&] { return !completed_.empty() || !failures_.empty(); }, 10));
  EXPECT_EQ(completed_, (std::vector<std::string>{file}));
  EXPECT_EQ(ReadFile(file), "served A");
}

TEST_F(ThreadManagerTest, APathOutsideTheDataFolderFails) {
  WriteFile(dir_ / "web" / "a.txt", "served A");
  // The three targets are a file beside the data folder, a path that starts inside and climbs out
  // with "..", and a relative path.
  for (const std::string& file : {(dir_ / "persistent" / "a.txt").generic_string(),
                                  (data() / ".." / "a.txt").generic_string(), std::string("a.txt")}) {
    SCOPED_TRACE(file);
    // Without this, the failure of the previous path would end the wait at once and spoil the
    // count of one.
    failures_.clear();
    Download(server_.Url("/a.txt"), file);
    ASSERT_TRUE(loop_.StepUntil([&] { return !completed_.empty() || !failures_.empty(); }, 10));
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_NE(failures_[0].find("does not lie below the data folder"), std::string::npos);
  }
  EXPECT_TRUE(completed_.empty());
  // The path is refused before any request is sent, so the server has seen nothing for all three.
  EXPECT_EQ(Requests("/a.txt"), 0);
  EXPECT_FALSE(fs::exists(dir_ / "persistent" / "a.txt"));
}

TEST_F(ThreadManagerTest, DestroyingItEndsTheDownloadInFlight) {
  WriteFile(dir_ / "web" / "a.txt", "served A");
  // The server keeps its answer back, so the transfer cannot finish before the thread is
  // destroyed.
  server_.Hold("/a.txt");
  Download(server_.Url("/a.txt"), (data() / "a.txt").generic_string());
  // Waits until the request has reached the server. Destroying the thread earlier would test a
  // download that had not begun.
  ASSERT_TRUE(loop_.StepUntil([&] { return Requests("/a.txt") == 1; }, 10));
  engine::Object::DestroyImmediate(thread_);  // returns without waiting for the transfer's bound
  // Gives a callback left over from the destroyed thread the chance to run, so the empty lists
  // below mean something.
  loop_.Step();
  EXPECT_TRUE(completed_.empty());
  EXPECT_TRUE(failures_.empty());
  EXPECT_FALSE(fs::exists(data() / "a.txt"));
  // The answer is let go only after the checks, so it cannot affect them.
  server_.Release("/a.txt");
}

struct Md5Case {
  std::string label;
  bool upperCaseList;
  std::optional<std::string> local;  // the data folder's a.txt before the first update
  // The total over both updates, not the number for each.
  int fetchesOverTwoUpdates;
};

class FileListMd5Test : public FileListUpdateTest, public testing::WithParamInterface<Md5Case> {};

TEST_P(FileListMd5Test, FetchesWhatDiffersFromTheLowerCaseList) {
  const Md5Case& c = GetParam();
  const std::string md5 = c.upperCaseList ? UpperMd5("served A") : LowerMd5("served A");
  // The spaces around the bar and at the line's end are deliberate. The name and the MD5 value
  // must be trimmed for the update to work.
  WriteFile(dir_ / "web" / "files.txt", "a.txt | " + md5 + " \n");
  WriteFile(dir_ / "web" / "a.txt", "served A");
  if (c.local) WriteFile(data() / "a.txt", *c.local);

  // The second update finds the folder as the first one left it, which shows whether a fetched
  // file is then recognised as current.
  for (int update = 0; update < 2; ++update) {
    ASSERT_TRUE(RunUntilInitialised()) << "update " << update;
    EXPECT_EQ(ReadFile(data() / "a.txt"), "served A");
    EXPECT_EQ(ReadFile(data() / "files.txt"), ReadFile(dir_ / "web" / "files.txt"));
    EXPECT_EQ(UpdateMessages::texts.back(), "更新完成!!");
  }
  // The list is fetched anew by each update, even when no file has changed.
  EXPECT_EQ(Requests("/files.txt"), 2);
  EXPECT_EQ(Requests("/a.txt"), c.fetchesOverTwoUpdates);
}

// The local MD5 is written in lower case, so an upper case list never matches and a.txt is fetched
// in both updates, giving 2. A missing or stale file is fetched once and matches the second time,
// giving 1. A matching file gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileListMd5Test,
    testing::Values(Md5Case{"matching local file", false, "served A", 0},
                    Md5Case{"upper case list", true, "served A", 2},
                    Md5Case{"missing local file", false, std::nullopt, 1},
                    Md5Case{"stale local file", false, "old A", 1}),
    [](const testing::TestParamInfo<Md5Case>& info) { return testsupport::CaseName(info.param.label); });

TEST_F(FileListUpdateTest, AFailedListRequestReportsAndStops) {
  server_.RespondWithStatus("/files.txt", 404);
  // The message ends the wait early, and the result is false because the flag was never set.
  // Nothing follows the ">" when it is the list that failed.
  EXPECT_FALSE(RunUntilInitialised([&] { return MessageArrived("更新失败!>"); }));
  // A few more frames show that the update has stopped, with no second message and no late
  // initialisation.
  for (int frame = 0; frame < 5; ++frame) loop_.Step();
  EXPECT_FALSE(GameManager::initialize);
  EXPECT_EQ(UpdateMessages::texts, (std::vector<std::string>{"更新失败!>"}));
}

TEST_F(FileListUpdateTest, UnsafeNamesAreSkipped) {
  // The refused names come before the good one, so ok.txt arrives only if the update goes on after
  // a refusal.
  WriteFile(dir_ / "web" / "files.txt",
            "../evil.txt|" + LowerMd5("E") + "\n/etc/evil.txt|x\nok.txt|" + LowerMd5("ok") + "\n");
  WriteFile(dir_ / "web" / "ok.txt", "ok");
  WriteFile(dir_ / "evil.txt", "E");
  testsupport::LogCapture log;
  ASSERT_TRUE(RunUntilInitialised());
  EXPECT_EQ(ReadFile(data() / "ok.txt"), "ok");
  EXPECT_FALSE(fs::exists(dir_ / "persistent" / "evil.txt"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "../evil.txt"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "/etc/evil.txt"));
  EXPECT_EQ(Requests("/ok.txt"), 1);
  // The names are refused before a request is made, so the server never sees them in either form.
  EXPECT_EQ(Requests("/evil.txt") + Requests("/etc/evil.txt"), 0);
}

struct BoundCase {
  std::string label;
  // Runs after the web files are written and before the update starts. It may change the download
  // limits, which TearDown restores.
  std::function<void(FileListUpdateTest&, testsupport::LoopbackServer&)> misbehave;
};

class FileDownloadBoundTest : public FileListUpdateTest, public testing::WithParamInterface<BoundCase> {};

TEST_P(FileDownloadBoundTest, EndsByItsBoundAndReportsTheFile) {
  WriteFile(dir_ / "web" / "files.txt", "a.txt|" + LowerMd5("served A") + "\n");
  WriteFile(dir_ / "web" / "a.txt", "served A");
  GetParam().misbehave(*this, server_);
  const std::string failed = "更新失败!>" + (data() / "a.txt").generic_string();
  EXPECT_FALSE(RunUntilInitialised([&] { return MessageArrived(failed); }));
  // RunUntilInitialised also gives false when its own limit runs out. This check tells that apart
  // from a reported failure.
  EXPECT_TRUE(MessageArrived(failed));
  EXPECT_FALSE(GameManager::initialize);
  EXPECT_FALSE(fs::exists(data() / "a.txt"));
  // Frees the answer held by the stalled case. The other case holds nothing, but shares the line.
  server_.Release("/a.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileDownloadBoundTest,
    testing::Values(BoundCase{"stalled body",
                              [](FileListUpdateTest&, testsupport::LoopbackServer& server) {
                                // The held answer never completes by itself, so only this bound
                                // can end the transfer. It is kept short so that it ends well
                                // within the wait.
                                qz::DownloadLimits::Current().fileDownloadTimeoutSeconds = 1;
                                server.Hold("/a.txt");
                              }},
                    BoundCase{"body over its bound",
                              [](FileListUpdateTest&, testsupport::LoopbackServer&) {
                                // The body "served A" has 8 bytes, twice the bound. The list is
                                // longer still, yet the failure expected is that of a.txt.
                                qz::DownloadLimits::Current().maxRequestBytes = 4;
                              }}),
    [](const testing::TestParamInfo<BoundCase>& info) { return testsupport::CaseName(info.param.label); });

}  // namespace
