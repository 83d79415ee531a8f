// The publishing road end to end: qzpack publish, qzclient serve over HTTPS,
// qzclient run against it.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ServeProcess.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// A game that quits on its fifth frame; version tells the copies apart.
std::string GameScript(int version) {
  // The version digit is the only difference between copies, so GameScript(1) and GameScript(2)
  // have the same length and a size comparison cannot tell them apart.
  return "Game = { version = " + std::to_string(version) + R"( }
local updates = 0
function Game.Start() end
function Game.Update()
  updates = updates + 1
  if updates == 5 then Engine.Application.Quit() end
end
)";
}

// Published unchanged both times, as the control: the second run must leave it alone.
const std::string kNetwork = "Network = {}\nfunction Network.Start() end\n";

class PublishServeRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(content_ / "Lua" / "Logic" / "Game.lua", GameScript(1));
    WriteFile(content_ / "Lua" / "Logic" / "Network.lua", kNetwork);
  }

  // Writes into the same tree_ on each call, so a later publish updates what a running server
  // hands out. Returns void because ASSERT_EQ needs that.
  void Publish(const std::string& version) {
    ASSERT_EQ(apptest::RunProgram("qzpack",
                                  {"publish", content_.string(), tree_.path().string(), "--resource-version", version},
                                  work_ / "publish-stderr.txt"),
              0)
        << ReadFile(work_ / "publish-stderr.txt");
  }

  // Must come before RunClient, which dereferences server_ and passes on the same caFile() as the
  // certificate to trust.
  void StartServer() {
    server_ = std::make_unique<apptest::ServeProcess>(
        std::vector<std::string>{"--root", tree_.path().string(), "--tls-self-signed", caFile().string(), "--log",
                                 logFile().string()},
        work_ / "serve-stderr.txt");
    ASSERT_EQ(server_->BaseUrl().rfind("https://", 0), 0u) << server_->firstLine();
  }

  // Every call uses the same data_ folder, so a second run starts from the scripts the first one
  // stored. The exit status gets an EXPECT because an ASSERT cannot be used in a function that
  // returns a value.
  nlohmann::json RunClient() {
    auto statusFile = work_ / "status.json";
    int status = apptest::RunQzclient({"run", "--server", server_->BaseUrl() + "/vud/", "--ca-file", caFile().string(),
                                       "--data", data_.path().string(), "--timeout", "20", "--status",
                                       statusFile.string()},
                                      work_ / "run-stderr.txt");
    EXPECT_EQ(status, 0) << ReadFile(work_ / "run-stderr.txt");
    std::ifstream in(statusFile);
    return nlohmann::json::parse(in);
  }

  // The "GET path status bytes" lines logged so far.
  std::vector<std::string> RequestLog() const {
    // The log grows over all runs; a caller wanting one run's requests has to cut off the earlier
    // lines.
    std::vector<std::string> lines;
    std::istringstream log(ReadFile(logFile()));
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
  }

  std::filesystem::path caFile() const { return work_ / "ca.pem"; }
  std::filesystem::path logFile() const { return work_ / "requests.log"; }

  testsupport::TempDir work_, tree_, data_;
  // Built from work_, so it has to stay declared after it.
  std::filesystem::path content_ = work_ / "content";
  // Declared last and so destroyed first, before the folders it serves from and logs to.
  std::unique_ptr<apptest::ServeProcess> server_;
};

TEST_F(PublishServeRunTest, RepublishedScriptIsTheOnlyOneFetchedAgain) {
  Publish("5");
  StartServer();
  auto first = RunClient();
  EXPECT_EQ(first["bootState"], "Complete");
  EXPECT_EQ(first["resourceVersion"], "5");
  EXPECT_EQ(first["quit"], true);
  EXPECT_EQ(ReadFile(data_ / "Lua" / "Logic" / "Game.lua"), GameScript(1));
  EXPECT_EQ(ReadFile(data_ / "Lua" / "Logic" / "Network.lua"), kNetwork);
  std::size_t firstRunRequests = RequestLog().size();

  WriteFile(content_ / "Lua" / "Logic" / "Game.lua", GameScript(2));
  // The resource version stays "5", so only the changed script content can cause the new fetch.
  Publish("5");
  auto second = RunClient();
  EXPECT_EQ(second["bootState"], "Complete");
  EXPECT_EQ(ReadFile(data_ / "Lua" / "Logic" / "Game.lua"), GameScript(2));

  auto log = RequestLog();
  // Skips the first run's lines: had it logged 4, the second run would start at index 4.
  std::vector<std::string> secondRun(log.begin() + static_cast<long>(firstRunRequests), log.end());
  // Exactly three requests leaves no room for Network.lua; the ASSERT also guards the indexing
  // below.
  ASSERT_EQ(secondRun.size(), 3u) << ::testing::PrintToString(secondRun);
  EXPECT_EQ(secondRun[0].rfind("GET /vud/ResourcePath_ANDROID.dat 200 ", 0), 0u);
  EXPECT_EQ(secondRun[1].rfind("GET /vud/5/LuaScripts/LuaScripts.dat 200 ", 0), 0u);
  // Compared whole, byte count included, while the two lists above are matched only up to their
  // status.
  EXPECT_EQ(secondRun[2], "GET /vud/5/LuaScripts/Lua/Logic/Game.lua 200 " + std::to_string(GameScript(2).size()));

  EXPECT_EQ(server_->SignalAndWait(SIGTERM), 0);
}

}  // namespace
