// qzclient run against a faulty or hostile update server on loopback: every
// case must end by itself, show the right state and message, stay within a
// memory bound and leave on disk only what was verified.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "compression/CompressManager.h"
#include "download/BundleContainer.h"
#include "engine/DataFolderLock.h"
#include "engine/Hash.h"
#include "resources/QZResourceManager.h"
#include "support/ChildProcess.h"
#include "support/HostileServer.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using qz::QZResourceManager;
using testsupport::HostileServer;

// A run that fetches nothing peaks near 15 MiB, plus about 90 MiB for the
// headless graphics context (Mesa's software rasteriser); before the bounds,
// endless bodies grew the client by gigabytes within seconds.
constexpr long kPeakRssBoundKiB = 192 * 1024;
// The shift is done on an unsigned 64-bit value, as 1 << 40 does not fit an int. It is the body
// length some answers announce, thousands of times the memory bound.
constexpr std::uint64_t kTerabyte = 1ull << 40;

std::string Md5(const std::string& text) { return engine::Hash::ToHex(engine::Hash::MD5(text)); }

// Quits after five updates, leaving a mark that it ran.
const std::string kGame = R"(
Game = {}
local updates = 0
function Game.Start() end
function Game.Update()
  updates = updates + 1
  if updates == 5 then
    QZResourceManager.WriteText("ran.txt", "yes")
    Engine.Application.Quit()
  end
end
)";
// Each published script listing names Network.lua beside Game.lua, so every version needs this
// small counterpart.
const std::string kNetwork = "Network = {}\nfunction Network.Start() end\n";

// A game that starts one update from Game.Start and quits once done says so.
std::string GameRunning(const std::string& start, const std::string& done) {
  // Both arguments are pasted in as Lua source: start as statements in Game.Start, done as a
  // condition evaluated on each update. With "false" as done the game does not quit from Update
  // and has to be ended some other way. The file done.txt is written just before quitting, so its
  // presence tells that done became true.
  return "Game = {}\nfunction Game.Start() " + start + " end\nfunction Game.Update() if " + done +
         " then QZResourceManager.WriteText(\"done.txt\", \"yes\") Engine.Application.Quit() end end\n";
}

// Compress writes to a path rather than to memory, so the result goes through a temporary file and
// is read back as bytes.
std::string LZ4Of(const std::string& content) {
  testsupport::TempDir dir;
  std::vector<std::uint8_t> bytes(content.begin(), content.end());
  EXPECT_TRUE(qz::CompressManager::Compress(bytes, dir / "x.lz4"));
  return testsupport::ReadFile(dir / "x.lz4");
}

// An LZ4 stream that decompresses to chunks MiB of zeros from a few KiB each.
std::string LZ4Bomb(int chunks) {
  // One MiB of zeros is compressed once and the result repeated, so the test itself does not need
  // the full size in memory. With chunks = 1024 the stream expands to 1 GiB, more than five times
  // the 192 MiB bound.
  std::string one = LZ4Of(std::string(1 << 20, '\0'));
  std::string bomb;
  for (int i = 0; i < chunks; ++i) bomb += one;
  return bomb;
}

const std::string kHtml502 = "<html><head><title>502 Bad Gateway</title></head><body>502 Bad Gateway</body></html>\n";

// Gives each test a server tree, a data folder, a work folder for settings and status, and a
// folder outside that must stay as it is. A test publishes good files first, then uses
// hostile_.Set to replace the answer for one path, runs the client and checks its exit, its status
// file and what is on disk.
class HostileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(server_.path() / "vud");
    hostile_.ServeFolder(server_.path() / "vud", "/vud/");
    fs::create_directories(outside_.path());
    // The one file in the outside folder; ExpectOutsideUntouched relies on both its text and its
    // being alone there.
    testsupport::WriteFile(outside_ / "secret.txt", "outside");
    // Short bounds, so that each stall is seen within seconds.
    testsupport::WriteFile(work_ / "settings.json", R"({"connectTimeoutSeconds": 2, "lowSpeedSeconds": 2,
        "lowSpeedBytesPerSecond": 64, "listingTimeoutSeconds": 6, "maxListingBytes": 1048576,
        "maxScriptBytes": 1048576})");
  }

  // Takes a name relative to the served /vud/ root and creates the folders above it, so a nested
  // name such as 9/ResourcesPacked/Data.dat needs no preparation.
  void ServerFile(const std::string& name, const std::string& content) {
    auto path = server_.path() / "vud" / name;
    fs::create_directories(path.parent_path());
    testsupport::WriteFile(path, content);
  }
  // Publishes data version 9 with a complete script update. The digests are computed from the very
  // texts written, so the listing matches the files until a test sets another answer for one of
  // them.
  void Publish(const std::string& game = kGame) {
    ServerFile("ResourcePath_ANDROID.dat", R"([{"ExeVer":"1.7","DataVer":"9"}])");
    ServerFile("9/LuaScripts/Lua/Logic/Game.lua", game);
    ServerFile("9/LuaScripts/Lua/Logic/Network.lua", kNetwork);
    ServerFile("9/LuaScripts/LuaScripts.dat",
               "Lua/Logic/Game.lua|" + Md5(game) + "\nLua/Logic/Network.lua|" + Md5(kNetwork) + "\n");
  }
  std::vector<std::string> Command(const std::string& server, const std::vector<std::string>& extra,
                                   const std::string& timeout = "20") const {
    // The fixture's settings file is read by the client at its start, so a test that rewrites it
    // must do so before the run. A shown message is confirmed through --confirm-after, which lets
    // a run with a panel end without a person.
    std::vector<std::string> argv = {(testsupport::BinDir() / "qzclient").string(),
                                     "run",
                                     "--settings",
                                     (work_ / "settings.json").string(),
                                     "--server",
                                     server,
                                     "--data",
                                     data_.path().string(),
                                     "--status",
                                     (work_ / "status.json").string(),
                                     "--confirm-after",
                                     "2",
                                     "--timeout",
                                     timeout};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  // An empty server means the fixture's plain http one. The outer limit of 40 seconds is twice the
  // default --timeout, so a client that honours its own limit ends first and timedOut stays false.
  testsupport::ChildResult Run(const std::vector<std::string>& extra = {}, std::string server = "",
                               const std::string& timeout = "20") {
    if (server.empty()) server = hostile_.Url("/vud/");
    // Removed so that Status() cannot return the result of an earlier run in the same test when
    // this one writes none.
    fs::remove(work_ / "status.json");
    return testsupport::RunChild(Command(server, extra, timeout), std::chrono::seconds(40));
  }
  // Gives an empty object when the run left no status file; text that is not JSON throws from
  // parse.
  nlohmann::json Status() const {
    std::ifstream in(work_ / "status.json");
    if (!in) return nlohmann::json::object();
    return nlohmann::json::parse(in);
  }
  // Everything below the data folder that is a leftover of a transfer.
  std::vector<std::string> Leftovers() const {
    // Looks at file names at every depth: ".download" may stand anywhere in the name, ".tmp" only
    // at its end. The iterator does not descend into linked folders, so the outside folder is not
    // searched through a planted link.
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(data_.path())) {
      std::string name = entry.path().filename().string();
      if (name.find(".download") != std::string::npos || name.ends_with(".tmp")) found.push_back(name);
    }
    return found;
  }
  // Two checks are needed: the text shows that secret.txt was not overwritten, and the count of
  // one shows that no file or folder was added beside it.
  void ExpectOutsideUntouched() const {
    EXPECT_EQ(testsupport::ReadFile(outside_ / "secret.txt"), "outside");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(outside_.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "something was written outside the data folder";
  }
  fs::path Local(const std::string& name) const { return data_.path() / name; }

  // Members are destroyed in reverse order, so hostile_, declared after the folders, goes before
  // the folder it serves from.
  testsupport::TempDir server_, data_, work_, outside_;
  HostileServer hostile_;
};

// What a case expects once the run has ended.
struct Expected {
  std::string bootState;
  std::string message;        // the panel's text; empty: no panel was shown
  std::string resourceState;  // empty: Normal
  // The run's exit status: 3 when a fatal message was shown, else 0 (4 when
  // --timeout ended the run).
  int exitCode = -1;  // -1: as the message says
};

// The checks shared by nearly all cases: the client ended by itself, with the right exit code,
// below the memory bound, and in the expected boot and resource states with the expected message.
void ExpectEnded(const testsupport::ChildResult& result, const nlohmann::json& status, const Expected& expected) {
  EXPECT_FALSE(result.timedOut) << result.standardError;
  // A given exit code wins, otherwise the message decides. {"Complete", "", ""} expects 0, a case
  // with a message text expects 3, and {"ResourceInitializing", "", "", 4} expects 4. Since
  // --timeout gives 4, an expected 0 also proves that the run did not merely run out of time.
  const int exitCode = expected.exitCode >= 0 ? expected.exitCode : expected.message.empty() ? 0 : 3;
  EXPECT_EQ(result.exitCode, exitCode) << result.standardError;
  EXPECT_LT(result.peakRssKiB, kPeakRssBoundKiB);
  EXPECT_EQ(status.value("bootState", ""), expected.bootState) << result.standardError;
  EXPECT_EQ(status["message"].value("text", ""), expected.message) << result.standardError;
  EXPECT_EQ(status.value("resourceState", ""), expected.resourceState.empty() ? "Normal" : expected.resourceState)
      << result.standardError;
}

// --- The version check ---

TEST_F(HostileServerTest, VersionCheckEndsWithTheConnectionMessage) {
  // These 32 bytes are a valid listing. The reset case pads them with spaces, which JSON allows,
  // and cuts after 20 bytes, inside the listing itself.
  const std::string listing = R"([{"ExeVer":"1.7","DataVer":"9"}])";
  struct Case {
    const char* name;
    HostileServer::Answer answer;
  };
  const Case cases[] = {
      {"silent connection", HostileServer::Silent()},
      {"trickle of a huge length", HostileServer::Trickle(kTerabyte)},
      {"endless body with a length", HostileServer::Endless(kTerabyte)},
      {"endless body without a length", HostileServer::Endless(0)},
      {"reset mid-body", HostileServer::ResetAfter(listing + std::string(5000, ' '), 20)},
      {"an HTML error page with 200", HostileServer::Serve(kHtml502)},
  };
  // Everything behind the version listing is in order, so the answer set for that one path is all
  // that can stop the boot.
  Publish();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hostile_.Set("/vud/ResourcePath_ANDROID.dat", c.answer);
    auto result = Run();
    auto status = Status();
    ExpectEnded(result, status, {"ResourceInitializing", QZResourceManager::ERRORTEXT_CONTENT_FTP, ""});
    EXPECT_EQ(status["quit"], true);  // the panel's confirm quits
    // Below the 20 seconds of --timeout, so it is the transfer bounds of settings.json that ended
    // the wait.
    EXPECT_LT(result.seconds, 15);
    // Without a version there is no folder to fetch scripts from, so not even the Lua folder may
    // appear.
    EXPECT_FALSE(fs::exists(Local("Lua")));
  }
}

TEST_F(HostileServerTest, FrameAndTimeLimitsEndARunWhoseCheckIsStillWaiting) {
  // A long low-speed allowance: only the run's own limits can end these.
  testsupport::WriteFile(work_ / "settings.json", R"({"lowSpeedSeconds": 600})");
  hostile_.Set("/vud/ResourcePath_ANDROID.dat", HostileServer::Silent());
  struct Case {
    const char* name;
    std::vector<std::string> frames;
    std::string timeout;
    int exitCode;
  };
  // Running out of frames is a normal end with exit code 0, while running out of time gives 4. The
  // first case keeps the 20 second timeout, so only its 30 frames can end it within the 8 seconds
  // allowed below.
  const Case cases[] = {{"--frames", {"--frames", "30"}, "20", 0}, {"--timeout", {}, "2", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = Run(c.frames, "", c.timeout);
    auto status = Status();
    ExpectEnded(result, status, {"ResourceInitializing", "", "", c.exitCode});
    EXPECT_LT(result.seconds, 8);
    // The version check was still open when the run ended, so initialization must not be reported
    // as done.
    EXPECT_EQ(status["initialized"], false);
    EXPECT_GT(status.value("frames", 0), 1) << "the frames went on while the check waited";
  }
}

TEST_F(HostileServerTest, HttpsNeverFollowsARedirectToHttp) {
  Publish();
  testsupport::LoopbackServer https(testsupport::LoopbackServer::Tls::On);
  https.ServeFolder(server_.path() / "vud", "/vud/");
  // The script is not in the https tree: its address redirects to plain http,
  // where a script waits that would run.
  fs::remove(server_.path() / "vud/9/LuaScripts/Lua/Logic/Game.lua");
  ServerFile("plain/Game.lua", kGame);
  https.Get("/vud/9/LuaScripts/Lua/Logic/Game.lua", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(hostile_.Url("/vud/plain/Game.lua"));
  });
  // The https server's own certificate authority is passed along, so the connection is accepted
  // and the redirect is what stops the fetch.
  auto result = Run({"--ca-file", https.caFile().string()}, https.Url("/vud/"));
  auto status = Status();
  // The version check and the listing succeed over https, so the boot gets as far as
  // GameInitializing and fails there for want of Game.lua.
  ExpectEnded(result, status, {"GameInitializing", QZResourceManager::ERRORTEXT_CONTENT_PACK, ""});
  // Counting requests at the plain server proves that the redirect was refused before contact, not
  // that its answer was thrown away afterwards.
  EXPECT_EQ(hostile_.RequestsFor("/vud/plain/Game.lua"), 0);
  EXPECT_FALSE(fs::exists(Local("Lua/Logic/Game.lua")));
  EXPECT_NE(result.standardError.find("an https address redirects only to https"), std::string::npos)
      << result.standardError;
}

// --- The script update ---

TEST_F(HostileServerTest, ScriptsAreInstalledOnlyWhenVerified) {
  const std::string gamePath = "/vud/9/LuaScripts/Lua/Logic/Game.lua";
  struct Case {
    const char* name;
    HostileServer::Answer answer;
    bool oldCopy;         // a working Game.lua is on the device before the run
    Expected expected;
  };
  // Without an older copy the boot stops at GameInitializing with the package message; with one it
  // completes using that copy. The two outcomes differ only in what was on the device beforehand.
  const Expected missing{"GameInitializing", QZResourceManager::ERRORTEXT_CONTENT_PACK, ""};
  const Expected boots{"Complete", "", ""};
  const Case cases[] = {
      {"silent connection", HostileServer::Silent(), false, missing},
      {"trickle of a huge length", HostileServer::Trickle(kTerabyte),
       false, missing},
      {"endless body with a length", HostileServer::Endless(kTerabyte),
       false, missing},
      {"endless body without a length", HostileServer::Endless(0),
       false, missing},
      {"a body longer than listed", HostileServer::Serve(kGame + "--x"),
       false, missing},
      {"a body shorter than listed", HostileServer::Serve(kGame.substr(9)),
       false, missing},
      {"an HTML error page with 200", HostileServer::Serve(kHtml502),
       false, missing},
      {"reset mid-body", HostileServer::ResetAfter(kGame, 40), false,
       missing},
      {"a tampered script keeps the working copy",
       HostileServer::Serve("os.exit(1)"), true, boots},
      {"a failed fetch keeps the working copy", HostileServer::Silent(),
       true, boots},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty data folder, as Network.lua or a kept Game.lua from the case
    // before would change what the client has to fetch.
    fs::remove_all(data_.path());
    fs::create_directories(data_.path());
    // The extra line gives the listed script another digest than kGame has. A device already
    // holding kGame therefore still has to fetch, and the old-copy cases do reach the faulty
    // answer.
    Publish(kGame + "-- the server's newer copy\n");
    if (c.oldCopy) {
      fs::create_directories(Local("Lua/Logic"));
      testsupport::WriteFile(Local("Lua/Logic/Game.lua"), kGame);
    }
    hostile_.Set(gamePath, c.answer);
    auto result = Run();
    auto status = Status();
    ExpectEnded(result, status, c.expected);
    // Holds in all cases, with or without a usable Game.lua.
    EXPECT_EQ(status["luaInitialized"], true) << "a failed script does not stop the update";
    if (c.oldCopy) {
      // The old file must be unchanged byte for byte, and ran.txt shows that it was run and not
      // just kept.
      EXPECT_EQ(testsupport::ReadFile(Local("Lua/Logic/Game.lua")), kGame);
      EXPECT_TRUE(fs::exists(Local("ran.txt")));
    } else {
      EXPECT_FALSE(fs::exists(Local("Lua/Logic/Game.lua")));
    }
    // Files are judged one by one: the script beside the failed one is installed all the same.
    EXPECT_EQ(testsupport::ReadFile(Local("Lua/Logic/Network.lua")), kNetwork);
    // A transfer that was cut off or rejected must also take its temporary file with it.
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    hostile_.Set(gamePath, HostileServer::Serve(kGame));
  }
}

TEST_F(HostileServerTest, PlantedLinksAreNeverWrittenThrough) {
  struct Case {
    const char* name;
    std::function<void()> plant;
    Expected expected;
  };
  // The first link redirects the folder the scripts go to, so they cannot be installed and the
  // boot fails. The second occupies only the name of a temporary file and points at an existing
  // file, so writing through it would change secret.txt, yet the boot must still complete.
  const Case cases[] = {
      {"a folder link below Lua/",
       [this] {
         fs::create_directories(Local("Lua"));
         fs::create_directory_symlink(outside_.path(), Local("Lua/Logic"));
       },
       {"GameInitializing", QZResourceManager::ERRORTEXT_CONTENT_PACK, ""}},
      {"a linked Game.lua.download",
       [this] {
         fs::create_directories(Local("Lua/Logic"));
         fs::create_symlink(outside_ / "secret.txt", Local("Lua/Logic/Game.lua.download"));
       },
       {"Complete", "", ""}},
  };
  Publish();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is emptied before planting, which clears the link of the previous case.
    // remove_all deletes a link itself and not what it points to, so the outside folder survives
    // this step.
    fs::remove_all(data_.path());
    fs::create_directories(data_.path());
    c.plant();
    auto result = Run();
    ExpectEnded(result, Status(), c.expected);
    ExpectOutsideUntouched();
  }
  // The planted link of the last case is still a link to what it was.
  EXPECT_TRUE(fs::is_symlink(Local("Lua/Logic/Game.lua.download")));
  // The script arrived in full although the link still sits at its temporary name.
  EXPECT_EQ(testsupport::ReadFile(Local("Lua/Logic/Game.lua")), kGame);
}

TEST_F(HostileServerTest, ASecondClientOnTheSameDataFolderWaitsThenFails) {
  Publish();
  // The silent version check keeps the first client running, and with it its hold on the data
  // folder, while the second one tries.
  hostile_.Set("/vud/ResourcePath_ANDROID.dat", HostileServer::Silent());
  testsupport::WriteFile(work_ / "settings.json", R"({"lowSpeedSeconds": 600})");
  // The 12 seconds must outlast the second run's wait for the folder; if the first ended sooner,
  // the folder would come free and the second would start normally.
  testsupport::Child first(Command(hostile_.Url("/vud/"), {}, "12"), work_ / "first.txt");
  const fs::path lockFile = Local(engine::DataFolderLock::LOCK_FILE_NAME);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits for a lock file with content, so that the second client is not started before the first
  // has the folder. The deadline keeps a first run that fails early from hanging the test.
  while (!(fs::exists(lockFile) && fs::file_size(lockFile) > 0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  auto second = testsupport::RunChild(Command(hostile_.Url("/vud/"), {}), std::chrono::seconds(20));
  // Exit code 1 sets this failure apart from a fatal message (3) and from --timeout (4).
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_GE(second.seconds, 2.5) << "the second run waits a few seconds first";
  EXPECT_LT(second.seconds, 10);
  // The message must name the process holding the folder, so the pid is compared with that of the
  // child started above.
  EXPECT_NE(second.standardError.find("data folder " + data_.path().string() + " is in use by another run (pid " +
                                      std::to_string(first.pid()) + ")"),
            std::string::npos)
      << second.standardError;
  auto firstResult = first.Wait(std::chrono::seconds(30));
  EXPECT_EQ(firstResult.exitCode, 4) << "its own --timeout ends the first run: " << firstResult.standardError;
}

TEST_F(HostileServerTest, QuitIsPromptWithATransferHanging) {
  // The update is started and the quit asked for in the same Game.Start, so the quit comes while
  // a.dat can still be in transfer. The condition "false" leaves that call as the only way the
  // game quits.
  Publish(GameRunning("QZResourceManager.UpdateDataPacked(false, {'Data.dat'}) Engine.Application.Quit()", "false"));
  // With 600 seconds of low speed allowed, the hanging transfer does not end by itself within the
  // test.
  testsupport::WriteFile(work_ / "settings.json", R"({"lowSpeedSeconds": 600})");
  ServerFile("9/ResourcesPacked/Data.dat", "Data/a.dat|" + Md5("a") + "|1\n");
  hostile_.Set("/vud/9/ResourcesPacked/Data/a.dat", HostileServer::Silent());
  auto result = Run();
  ExpectEnded(result, Status(), {"Complete", "", ""});
  EXPECT_EQ(Status()["quit"], true);
  // Far below both the 20 second --timeout and the low-speed limit, so quitting did not wait for
  // either.
  EXPECT_LT(result.seconds, 6);
}

// --- The data update (started by the game) ---

TEST_F(HostileServerTest, DataFilesAreInstalledOnlyWhenVerified) {
  const std::string content = "the listed data file\n";
  const std::string path = "/vud/9/ResourcesPacked/Data/a.dat";
  struct Case {
    const char* name;
    HostileServer::Answer answer;
    Expected expected;
    bool done;  // the update finished (a failed transfer is logged and skipped)
  };
  // Two kinds of failure are told apart. A transfer that breaks off or exceeds the listed length
  // is skipped and the update still finishes, while a body that ends normally but does not match
  // its listing gives LoadDataError and a message.
  const Expected skipped{"Complete", "", ""};
  const Expected failed{"Complete", QZResourceManager::ERRORTEXT_DATA, "LoadDataError"};
  // The listed content is 21 bytes long. The HTML page is cut to the same 21 bytes, so its length
  // is right and only the digest gives it away.
  const Case cases[] = {
      {"silent connection", HostileServer::Silent(), skipped, true},
      {"endless body with a length", HostileServer::Endless(kTerabyte), skipped, true},
      {"endless body without a length", HostileServer::Endless(0), skipped, true},
      {"a body longer than listed", HostileServer::Serve(content + "and more"), skipped, true},
      {"reset mid-body", HostileServer::ResetAfter(content, 5), skipped, true},
      {"a body shorter than listed", HostileServer::Serve(content.substr(0, 5)), failed, false},
      {"an HTML error page with 200", HostileServer::Serve(kHtml502.substr(0, content.size())), failed, false},
  };
  Publish(GameRunning("QZResourceManager.UpdateDataPacked(false, {'Data.dat'})", "QZResourceManager.dataDownloadDone"));
  // A data line holds name, MD5 digest and length. It describes the good content for all cases,
  // whatever the server then sends.
  ServerFile("9/ResourcesPacked/Data.dat", "Data/a.dat|" + Md5(content) + "|" + std::to_string(content.size()) + "\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The data folder itself is removed and not made again, so the client also has to create it.
    fs::remove_all(data_.path());
    hostile_.Set(path, c.answer);
    auto result = Run();
    ExpectEnded(result, Status(), c.expected);
    // Skipped transfers still let dataDownloadDone become true and the game write its mark; after
    // LoadDataError it must not.
    EXPECT_EQ(fs::exists(Local("done.txt")), c.done);
    EXPECT_FALSE(fs::exists(Local("Data"))) << "no folder for a file that did not arrive";
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
  // The same listing with the right body must install the file, which shows that the cases above
  // failed because of their answers and not their setup.
  hostile_.Set(path, HostileServer::Serve(content));
  fs::remove_all(data_.path());
  auto result = Run();
  ExpectEnded(result, Status(), skipped);
  EXPECT_EQ(testsupport::ReadFile(Local("Data/a.dat")), content);
}

// --- The picture update (started by the game) ---

TEST_F(HostileServerTest, PicturesAreInstalledOnlyWhenVerified) {
  const std::string picture(30000, 'p');
  const std::string packed = LZ4Of(picture);
  const std::string path = "/vud/9/ResourcesPacked/ETCJmg/a.jmg.lz4";
  struct Case {
    const char* name;
    HostileServer::Answer answer;
    Expected expected;
  };
  // LoadDataError covers bodies that do not arrive as listed and pictures that unpack to the wrong
  // content; DepressError is for a stream whose decompression fails or goes beyond what was
  // listed.
  const Expected loadError{"Complete", QZResourceManager::ERRORTEXT_DATA, "LoadDataError"};
  const Expected depressError{"Complete", QZResourceManager::ERRORTEXT_DEPRESS_DATA, "DepressError"};
  // As long as the listed ".lz4", so that only what it decompresses to tells.
  std::string bomb = LZ4Bomb(1024);
  // Unpacks without error to 30000 bytes, exactly the listed size, so only the digest of the
  // unpacked picture can reject it.
  std::string otherContent = LZ4Of(std::string(30000, 'q'));
  const Case cases[] = {
      {"silent connection", HostileServer::Silent(), loadError},
      {"endless body with a length", HostileServer::Endless(kTerabyte), loadError},
      {"endless body without a length", HostileServer::Endless(0), loadError},
      {"a body longer than listed", HostileServer::Serve(packed + "tail"), loadError},
      {"a body shorter than listed", HostileServer::Serve(packed.substr(0, packed.size() / 2)), loadError},
      {"an HTML error page with 200", HostileServer::Serve(kHtml502), loadError},
      {"reset mid-body", HostileServer::ResetAfter(packed, packed.size() / 3), loadError},
      {"an LZ4 bomb", HostileServer::Serve(bomb), depressError},
      {"valid LZ4 of other content", HostileServer::Serve(otherContent), loadError},
  };
  Publish(GameRunning("QZResourceManager.UpdateImagePack(false, {'Pic.dat'})",
                      "QZResourceManager.checkImageDone and QZResourceManager.imageDownloadDone"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data_.path());
    const std::string& listedPacked = c.answer.body.empty() ? packed : c.answer.body;
    // The bomb and the other content are listed with their own ".lz4" length.
    std::size_t packedLength = (c.answer.body == bomb || c.answer.body == otherContent) ? listedPacked.size()
                                                                                         : packed.size();
    // Written anew for each case because the last field, the packed length, varies. The fields are
    // name, digest and size of the unpacked picture, then the length of the ".lz4". The "tail"
    // case keeps packed.size() here and so sends four bytes more than listed.
    ServerFile("9/ResourcesPacked/Pic.dat", "ETCJmg/a.jmg|" + Md5(picture) + "|" + std::to_string(picture.size()) +
                                                "|" + std::to_string(packedLength) + "\n");
    hostile_.Set(path, c.answer);
    auto result = Run();
    ExpectEnded(result, Status(), c.expected);
    // Neither the picture nor its packed form may stay, since both are gone only if the rejected
    // download was removed as well.
    EXPECT_FALSE(fs::exists(Local("ETCJmg/a.jmg")));
    EXPECT_FALSE(fs::exists(Local("ETCJmg/a.jmg.lz4"))) << "fetched again by the next update";
    EXPECT_FALSE(fs::exists(Local("Pic.dat")) && !testsupport::ReadFile(Local("Pic.dat")).empty())
        << "the record keeps no line for it";
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
  // A folder link in the way: that file fails with its reason, nothing is written through it.
  fs::remove_all(data_.path());
  fs::create_directories(data_.path());
  // The folder the picture belongs in is now a link to the outside folder, and the server sends
  // the right bytes, so the link is the only obstacle.
  fs::create_directory_symlink(outside_.path(), Local("ETCJmg"));
  hostile_.Set(path, HostileServer::Serve(packed));
  ServerFile("9/ResourcesPacked/Pic.dat", "ETCJmg/a.jmg|" + Md5(picture) + "|" + std::to_string(picture.size()) +
                                              "|" + std::to_string(packed.size()) + "\n");
  auto result = Run();
  // A path that cannot be used is logged and passed over: no message, and exit code 0 shows that
  // the update still reached its end.
  ExpectEnded(result, Status(), {"Complete", "", ""});
  EXPECT_NE(result.standardError.find("is a symbolic link"), std::string::npos) << result.standardError;
  ExpectOutsideUntouched();
}

// --- The asset-bundle update (started by the game's bulk load) ---

TEST_F(HostileServerTest, BundlesAreInstalledOnlyWhenVerified) {
  const std::string content(200000, 'b');
  const std::string packed = LZ4Of(content);
  const std::string path = "/vud/9/Android/Resources/ui.unity3d";
  std::string corrupt = packed;
  // Changes every third byte from the ninth on and leaves the length as it was. The body therefore
  // matches its listed size, and the fault shows only when it is decompressed.
  for (std::size_t i = 8; i < corrupt.size(); i += 3) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
  struct Case {
    const char* name;
    HostileServer::Answer answer;
    Expected expected;
  };
  const Expected loadError{"Complete", QZResourceManager::ERRORTEXT_DATA, "LoadDataError"};
  const Case cases[] = {
      {"silent connection", HostileServer::Silent(), loadError},
      {"endless body with a length", HostileServer::Endless(kTerabyte), loadError},
      {"endless body without a length", HostileServer::Endless(0), loadError},
      {"a body longer than listed", HostileServer::Serve(packed + "tail"), loadError},
      {"a body shorter than listed", HostileServer::Serve(packed.substr(0, packed.size() / 2)), loadError},
      {"an HTML error page with 200", HostileServer::Serve(kHtml502), loadError},
      {"reset mid-body", HostileServer::ResetAfter(packed, packed.size() / 3), loadError},
      {"a stream that does not decompress",
       HostileServer::Serve(corrupt),
       {"Complete", QZResourceManager::ERRORTEXT_DEPRESS_DATA, "DepressError"}},
  };
  // Builds a list with a single bundle through BundleContainer itself, so the served and the local
  // lists have the form that class writes.
  auto listText = [](const std::string& version, const std::string& name, std::int64_t crc, std::int64_t size) {
    qz::BundleContainer list;
    list.version = version;
    list.AddAssetsInfo(name, qz::BundleInfo(name, "", crc, size, false, {}, {}));
    return list.ToJsonText();
  };
  // The package is already on the device, so only the bundle is fetched.
  ServerFile("9/Android/BasePackage/BasePackageList.dat", listText("p1", "pkg", 1, 10));
  // The listed size is that of the compressed stream, not of the 200000 bytes it unpacks to,
  // because the bundle travels compressed under its plain name.
  ServerFile("9/Android/Resources/ResourceList.dat",
             listText("r1", "ui", 7, static_cast<std::int64_t>(packed.size())));
  Publish(GameRunning("QZResourceManager.LoadAllAssets()", "QZResourceManager.loaded"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data_.path());
    fs::create_directories(data_.path());
    // Has the same crc 1 and size 10 as the server's entry for pkg. It must be written after the
    // folder is emptied, or the package would have to be fetched as well.
    testsupport::WriteFile(Local("BasePackageList.dat"), listText("", "pkg", 1, 10));
    hostile_.Set(path, c.answer);
    auto result = Run();
    ExpectEnded(result, Status(), c.expected);
    EXPECT_FALSE(fs::exists(Local("ui.unity3d")));
    // The list may be absent or present, but it must not name ui: an entry without its file would
    // claim a bundle the device does not have.
    EXPECT_FALSE(fs::exists(Local("ResourceList.dat")) &&
                 testsupport::ReadFile(Local("ResourceList.dat")).find("\"ui\"") != std::string::npos)
        << "the local list records no bundle that did not arrive";
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
  // The intact stream under the same listing is the counterpart to the cases above. What ends up
  // on disk is the unpacked content under the bundle's own name.
  hostile_.Set(path, HostileServer::Serve(packed));
  fs::remove_all(data_.path());
  fs::create_directories(data_.path());
  testsupport::WriteFile(Local("BasePackageList.dat"), listText("", "pkg", 1, 10));
  auto result = Run();
  ExpectEnded(result, Status(), {"Complete", "", ""});
  EXPECT_EQ(testsupport::ReadFile(Local("ui.unity3d")), content);
  EXPECT_TRUE(fs::exists(Local("done.txt")));
}

// A link planted where a picture's ".lz4" or the picture itself goes: that
// line is skipped with its reason, and nothing is written through the link.
TEST_F(HostileServerTest, PlantedPictureLinksAreNeverWrittenThrough) {
  const std::string picture(30000, 'p');
  const std::string packed = LZ4Of(picture);
  // The server has a correct picture and listing here and no special answer is set, so the planted
  // link is all that can go wrong.
  ServerFile("9/ResourcesPacked/ETCJmg/a.jmg.lz4", packed);
  ServerFile("9/ResourcesPacked/Pic.dat", "ETCJmg/a.jmg|" + Md5(picture) + "|" + std::to_string(picture.size()) + "|" +
                                              std::to_string(packed.size()) + "\n");
  Publish(GameRunning("QZResourceManager.UpdateImagePack(false, {'Pic.dat'})",
                      "QZResourceManager.checkImageDone and QZResourceManager.imageDownloadDone"));
  // Covers both names the client writes for one picture: the downloaded ".lz4" and the file
  // unpacked from it.
  for (const char* planted : {"ETCJmg/a.jmg.lz4", "ETCJmg/a.jmg"}) {
    SCOPED_TRACE(planted);
    fs::remove_all(data_.path());
    fs::create_directories(Local("ETCJmg"));
    // The link points at an existing file, so a write that followed it would replace the text of
    // secret.txt and be noticed.
    fs::create_symlink(outside_ / "secret.txt", Local(planted));
    auto result = Run();
    // The skipped line counts as dealt with: both done flags become true, the game quits and no
    // message is shown.
    ExpectEnded(result, Status(), {"Complete", "", ""});
    EXPECT_NE(result.standardError.find("symbolic link"), std::string::npos) << result.standardError;
    ExpectOutsideUntouched();
    // The link must also remain a link, so the client neither replaced nor removed it.
    EXPECT_TRUE(fs::is_symlink(Local(planted)));
  }
}

}  // namespace
