/*
 * Drives the script update from its list to the installed files. Each line of the list is a path
 * and an MD5: a local copy with that MD5 is counted at once, any other script is fetched, verified
 * and only then put in place. Two counters carry the result, luaScriptsDownloadCount for all lines
 * and luaScriptsCount for those that are done, and their ratio moves the loading bar. A bad line
 * or script is logged and left uncounted without stopping the update, while a missing list does
 * stop it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "ResourceFixture.h"
#include "engine/Hash.h"
#include "download/ProjectSetting.h"
#include "engine/Time.h"
#include "tasks/Coroutines.h"

namespace qztest {
namespace {

// Upper case is the default because the check for an up-to-date copy takes the case into account;
// a lower-case value would cause a fetch on every run.
std::string Md5(const std::string& text, bool upper = true) {
  return engine::Hash::ToHex(engine::Hash::MD5(text), upper);
}

// A resource version "7" whose scripts the server lists in "LuaScripts.dat".
class LuaScriptUpdateTest : public ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    RM::resourceVersion = std::string(1, '7');
  }

  void Script(const std::string& name, const std::string& body) { ServerFile("7/LuaScripts/" + name, body); }
  void List(const std::string& body) { ServerFile("7/LuaScripts/LuaScripts.dat", body); }
  // The path as the server sees it, without a query. Appending "?" matches a logged address up to
  // its changing time stamp.
  std::string ScriptPath(const std::string& name) { return "/vud/7/LuaScripts/" + name; }

  // Runs the update to its end (or until it gives up on the list).
  bool RunUpdate() {
    // The wait ends on completion, on a quit request or when the message panel appears, so true
    // alone does not mean the scripts are installed; tests check luaInitialized for that.
    // HasInstance comes first so that the panel is not looked up without a manager.
    RM::UpdateLuaScripts();
    return loop_.StepUntil([] { return RM::luaInitialized || engine::Application::isQuitRequested() ||
                                       (RM::HasInstance() && RM::instance()->uiResource->activeSelf()); },
                           20);
  }
  std::filesystem::path Local(const std::string& name) { return data_.path() / name; }
};

TEST_F(LuaScriptUpdateTest, FetchesEveryListedScriptAndCountsATrailingLineFeed) {
  Script("Lua/Logic/Game.lua", "Game = {}");
  Script("Lua/Logic/Network.lua", "Network = {}");
  // The second line has a third field, which is ignored. The final line feed starts one more,
  // empty line, so the list has three lines for two scripts.
  List("Lua/Logic/Game.lua|" + Md5("Game = {}") + "\nLua/Logic/Network.lua|" + Md5("Network = {}") + "|extra\n");
  testsupport::LogCapture log;
  ASSERT_TRUE(RunUpdate());
  EXPECT_TRUE(RM::luaInitialized);
  EXPECT_EQ(testsupport::ReadFile(Local("Lua/Logic/Game.lua")), "Game = {}");
  EXPECT_EQ(testsupport::ReadFile(Local("Lua/Logic/Network.lua")), "Network = {}");
  // Two scripts and the empty last line give 3 of 3, hence a progress of exactly 1.
  EXPECT_EQ(RM::luaScriptsDownloadCount, 3);
  EXPECT_EQ(RM::luaScriptsCount, 3);
  EXPECT_EQ(RM::luaScriptsDownLoadProgress(), 1.0f);
  EXPECT_TRUE(log.Contains("Load " + http_.Url(ScriptPath("LuaScripts.dat?"))));
  EXPECT_TRUE(log.Contains("Update Lua : " + http_.Url(ScriptPath("Lua/Logic/Game.lua?"))));
  EXPECT_TRUE(log.Contains("Update All Lua Done !! Time = "));
  // A download is collected under this name beside its target, so nothing may remain of it after
  // success.
  EXPECT_FALSE(std::filesystem::exists(Local("Lua/Logic/Game.lua.download")));
}

TEST_F(LuaScriptUpdateTest, EmptyListCompletesWithOneLineDone) {
  List("");
  ASSERT_TRUE(RunUpdate());
  EXPECT_TRUE(RM::luaInitialized);
  // Splitting an empty text still gives one empty line, and an empty line is done at once. The
  // total is therefore 1 and not 0.
  EXPECT_EQ(RM::luaScriptsDownloadCount, 1);
  EXPECT_EQ(RM::luaScriptsCount, 1);
}

TEST_F(LuaScriptUpdateTest, UpToDateScriptIsNeitherRequestedNorRewritten) {
  // The server's copy has other content than the local file, so a needless fetch would be noticed.
  Script("Lua/a.lua", "server copy");
  std::filesystem::create_directories(Local("Lua"));
  testsupport::WriteFile(Local("Lua/a.lua"), "same bytes");
  // The time is kept because rewriting the same bytes would not show in the content.
  auto written = std::filesystem::last_write_time(Local("Lua/a.lua"));
  List("Lua/a.lua|" + Md5("same bytes") + "\r\n\r\n");  // carriage returns are trimmed
  ASSERT_TRUE(RunUpdate());
  EXPECT_EQ(RequestsFor(ScriptPath("Lua/a.lua")), 0);
  EXPECT_EQ(testsupport::ReadFile(Local("Lua/a.lua")), "same bytes");
  EXPECT_EQ(std::filesystem::last_write_time(Local("Lua/a.lua")), written);
  // One script line, one line with just a carriage return and the empty rest make three.
  EXPECT_EQ(RM::luaScriptsCount, 3);
}

TEST_F(LuaScriptUpdateTest, ChangedScriptIsReplaced) {
  Script("Lua/a.lua", "new");
  std::filesystem::create_directories(Local("Lua"));
  testsupport::WriteFile(Local("Lua/a.lua"), "old");
  List("Lua/a.lua|" + Md5("new"));
  ASSERT_TRUE(RunUpdate());
  EXPECT_EQ(testsupport::ReadFile(Local("Lua/a.lua")), "new");
  EXPECT_EQ(RM::luaScriptsCount, 1);
}

// The comparison with the local copy is case-sensitive and fails for a lower-case MD5, while the
// verification of the fetched file accepts it. The script is thus installed, yet never looks up to
// date.
TEST_F(LuaScriptUpdateTest, LowerCaseMd5IsFetchedOnEveryRunAndStillInstalled) {
  Script("Lua/a.lua", "body");
  List("Lua/a.lua|" + Md5("body", false));
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(RunUpdate());
  EXPECT_EQ(RequestsFor(ScriptPath("Lua/a.lua")), 2);
  EXPECT_EQ(testsupport::ReadFile(Local("Lua/a.lua")), "body");
  // Still 1 after two runs, so the counters start over with each run.
  EXPECT_EQ(RM::luaScriptsCount, 1);
}

TEST_F(LuaScriptUpdateTest, FailedScriptIsLoggedUncountedAndKeepsTheOldCopy) {
  std::filesystem::create_directories(Local("Lua"));
  testsupport::WriteFile(Local("Lua/gone.lua"), "stale");
  Script("Lua/b.lua", "b");
  Script("Lua/bad.lua", "tampered");
  // One script is listed but not on the server, one arrives with other content than listed, and
  // one is in order, so only 1 of the 3 lines is counted.
  List("Lua/gone.lua|" + Md5("fresh") + "\nLua/bad.lua|" + Md5("genuine") + "\nLua/b.lua|" + Md5("b"));
  testsupport::LogCapture log;
  ASSERT_TRUE(RunUpdate());
  EXPECT_TRUE(RM::luaInitialized);
  EXPECT_EQ(RM::luaScriptsDownloadCount, 3);
  EXPECT_EQ(RM::luaScriptsCount, 1);
  // The old copy stays until a verified new one replaces it.
  EXPECT_EQ(testsupport::ReadFile(Local("Lua/gone.lua")), "stale");
  EXPECT_FALSE(std::filesystem::exists(Local("Lua/bad.lua")));  // arrived, but not what the list says
  EXPECT_EQ(testsupport::ReadFile(Local("Lua/b.lua")), "b");
  EXPECT_TRUE(log.Contains(engine::LogType::Error, http_.Url(ScriptPath("Lua/gone.lua?"))));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "differs from the listed " + Md5("genuine")));
  // A failed script does not bring up the message; that is kept for a list that cannot be loaded.
  EXPECT_FALSE(messageVisible());
}

TEST_F(LuaScriptUpdateTest, LineWithoutMd5IsSkippedAndTheCopyKept) {
  std::filesystem::create_directories(Local("Lua"));
  testsupport::WriteFile(Local("Lua/a.lua"), "body");
  // The server has the script too, so zero requests show that the line was skipped and not that a
  // fetch failed.
  Script("Lua/a.lua", "body");
  List("Lua/a.lua\r\n");
  testsupport::LogCapture log;
  ASSERT_TRUE(RunUpdate());
  EXPECT_EQ(RequestsFor(ScriptPath("Lua/a.lua")), 0);
  EXPECT_EQ(testsupport::ReadFile(Local("Lua/a.lua")), "body");
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "LuaScripts.dat line 1 skipped: \"Lua/a.lua\" has no MD5 field"));
  EXPECT_TRUE(RM::luaInitialized);
}

TEST_F(LuaScriptUpdateTest, HostileNamesWriteNothingOutsideTheDataFolder) {
  Script("Lua/ok.lua", "ok");
  // "../x.lua" below "7/LuaScripts/" leads to this very file, so a request made in spite of the
  // refusal would succeed and be seen.
  ServerFile("7/x.lua", "escaped");
  auto outside = data_.path().parent_path() / "x.lua";
  // A file left by an earlier run would otherwise make the check below fail.
  std::filesystem::remove(outside);
  // Three ways out of the folder: a leading "..", an absolute path, and ".." behind an inner
  // folder. The last line is a good script, to show that the update goes on.
  List("../x.lua|" + Md5("escaped") + "\n" + outside.string() + "|" + Md5("escaped") +
       "\nLua/../../x.lua|" + Md5("escaped") + "\nLua/ok.lua|" + Md5("ok"));
  testsupport::LogCapture log;
  ASSERT_TRUE(RunUpdate());
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_EQ(RequestsFor("/vud/7/x.lua"), 0);
  // One error for each refused line and none for the good one.
  EXPECT_EQ(log.Count(engine::LogType::Error), 3u);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "refused \"../x.lua\""));
  EXPECT_EQ(testsupport::ReadFile(Local("Lua/ok.lua")), "ok");
  EXPECT_EQ(RM::luaScriptsCount, 1);
  EXPECT_TRUE(RM::luaInitialized);
}

// Links planted where listed scripts belong are neither read nor written
// through: one to an endless device must not hold the check, one to a file
// outside must not be overwritten.
TEST_F(LuaScriptUpdateTest, LinksWhereScriptsBelongAreSkippedNotFollowed) {
  std::filesystem::create_directories(Local("Lua"));
  testsupport::TempDir outside;
  testsupport::WriteFile(outside / "victim.lua", "victim");
  // Reading this device never reaches an end, so hashing it as a local copy would hold the update
  // until the test's time runs out.
  std::filesystem::create_symlink("/dev/zero", Local("Lua/zero.lua"));
  std::filesystem::create_symlink(outside / "victim.lua", Local("Lua/victim.lua"));
  Script("Lua/zero.lua", "zero");
  Script("Lua/victim.lua", "replaced");
  Script("Lua/ok.lua", "ok");
  List("Lua/zero.lua|" + Md5("zero") + "\nLua/victim.lua|" + Md5("replaced") + "\nLua/ok.lua|" + Md5("ok"));
  testsupport::LogCapture log;
  ASSERT_TRUE(RunUpdate());
  EXPECT_TRUE(RM::luaInitialized);
  EXPECT_EQ(testsupport::ReadFile(outside / "victim.lua"), "victim");
  EXPECT_EQ(testsupport::ReadFile(Local("Lua/ok.lua")), "ok");
  // The line names the local path, because the refusal comes from what lies on disk and not from
  // the listed name.
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "line 1 skipped: " + Local("Lua/zero.lua").string() + ": refused"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "line 2 skipped: " + Local("Lua/victim.lua").string() + ": refused"));
}

TEST_F(LuaScriptUpdateTest, MissingListShowsTheMessageAndNeverCompletes) {
  testsupport::LogCapture log;
  // The update is started directly, since RunUpdate would also return for other reasons and this
  // test waits for the message alone.
  RM::UpdateLuaScripts();
  ASSERT_TRUE(loop_.StepUntil([&] { return messageVisible(); }, 20));
  EXPECT_EQ(messageText(), RM::ERRORTEXT_CONTENT_PACK);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, http_.Url(ScriptPath("LuaScripts.dat?"))));
  // A few more frames give a late completion the chance to show itself.
  for (int frame = 0; frame < 10; ++frame) loop_.Step();
  EXPECT_FALSE(RM::luaInitialized);
}

TEST_F(LuaScriptUpdateTest, BadLinesAreLoggedWithTheirNumberAndSkipped) {
  struct Case {
    const char* name;
    std::string line;
    std::string reason;  // in the logged line
  };
  std::filesystem::create_directories(Local("Lua/folder.lua"));  // a folder where a script should go
  // The file inside makes the folder non-empty, so the checks at the end can tell that the folder
  // was left in place.
  testsupport::WriteFile(Local("Lua/folder.lua/keep"), "x");
  testsupport::WriteFile(Local("Lua/file"), "a file");           // used as a folder below
  // The name length decides which bound is hit. With 300 letters the part "nnn….lua" has 304
  // characters, over 255, while the whole line has 4 + 300 + 5 + 32 = 341, well under 4096. With 1
  // << 20 letters the line bound is exceeded.
  auto longLine = [](std::size_t nameLength) {
    std::string line = "Lua/";
    line.append(nameLength, 'n');
    line.append(".lua|");
    return line.append(Md5("x"));
  };
  const Case cases[] = {
      {"a 1 MB line", longLine(1 << 20), "bytes long, more than the bound of 4096"},
      {"a long name part", longLine(300), "more than the bound of 255"},
      {"a folder where the file belongs", "Lua/folder.lua|" + Md5("a"), "a folder where a file belongs"},
      {"a file where a folder belongs", "Lua/file/a.lua|" + Md5("a"), "is a file where a folder belongs"},
      {"an unsafe name", "../x.lua|" + Md5("a"), "refused \"../x.lua\""},
      {"a line without fields", "<html><body>502 Bad Gateway</body></html>", "has no MD5 field"},
  };
  std::string list;
  // Each case takes exactly one line, in order, so case i is reported as line i + 1. A case with a
  // line feed in it would shift the numbers of those after it.
  for (const Case& c : cases) list += c.line + "\n";
  Script("Lua/good.lua", "good");
  list += "Lua/good.lua|" + Md5("good");
  List(list);
  testsupport::LogCapture log;
  ASSERT_TRUE(RunUpdate());
  EXPECT_TRUE(RM::luaInitialized);
  EXPECT_EQ(testsupport::ReadFile(Local("Lua/good.lua")), "good");
  EXPECT_EQ(RM::luaScriptsCount, 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::string prefix = "LuaScripts.dat line " + std::to_string(i + 1) + " skipped: ";
    bool found = false;
    // The number and the reason have to stand in the same message; found separately, they could
    // belong to different lines.
    for (const auto& [type, message] : log.Messages())
      found = found || (message.starts_with(prefix) && message.find(cases[i].reason) != std::string::npos);
    EXPECT_TRUE(found) << prefix << cases[i].reason;
  }
  EXPECT_TRUE(std::filesystem::is_directory(Local("Lua/folder.lua")));
  EXPECT_EQ(testsupport::ReadFile(Local("Lua/file")), "a file");
  EXPECT_FALSE(std::filesystem::exists(Local("<html><body>502 Bad Gateway</body></html>")));
  EXPECT_FALSE(messageVisible());
}

TEST_F(LuaScriptUpdateTest, NoFolderIsMadeForAScriptThatDoesNotArrive) {
  Script("Lua/New/Deep/bad.lua", "tampered");
  // The first script arrives with the wrong content and the second not at all. Folders may be made
  // only once a verified file is ready to go in.
  List("Lua/New/Deep/bad.lua|" + Md5("genuine") + "\nLua/Gone/missing.lua|" + Md5("x"));
  ASSERT_TRUE(RunUpdate());
  EXPECT_FALSE(std::filesystem::exists(Local("Lua/New")));
  EXPECT_FALSE(std::filesystem::exists(Local("Lua/Gone")));
  // The whole tree is searched, since a partial download could lie in a folder the test does not
  // name.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data_.path()))
    EXPECT_EQ(entry.path().string().find(".download"), std::string::npos) << entry.path();
}

TEST_F(LuaScriptUpdateTest, CaptionAndSliderFollowTheCount) {
  List("\n\n\n");  // four empty lines, all done at once
  ASSERT_TRUE(RunUpdate());
  // The wait on the server above may have taken any number of simulated frames,
  // so the second in which refreshes are dropped starts here.
  RM::nextUpdateTime = engine::Time::Now() + std::chrono::seconds(1);
  // A marker text that the update would never write shows whether the refresh touched the caption.
  manager().loadingText_Loading->set_text("unchanged");
  manager().UpdateUILoading();
  EXPECT_EQ(manager().loadingText_Loading->text(), "unchanged") << "a refresh within the second is dropped";
  while (engine::Time::Now() < RM::nextUpdateTime) loop_.Step();
  // The second is over now, so this refresh goes through: 4 of 4 lines give 100% and a full bar.
  // Only the beginning of the caption is compared, and what follows its first dot is left open.
  manager().UpdateUILoading();
  EXPECT_THAT(manager().loadingText_Loading->text(), ::testing::StartsWith("載入遊戲 (100%)."));
  EXPECT_FLOAT_EQ(manager().loadingSlider->value(), 1.0f);
}

// Changed scripts are fetched a few at a time, as many as the setting allows
// and never more, and all of them arrive.
TEST_F(LuaScriptUpdateTest, ChangedScriptsAreFetchedAsManyAtATimeAsTheSettingAllows) {
  for (int transfers : {1, 3}) {
    SCOPED_TRACE(transfers);
    // A new server for each setting lets its highest number of simultaneous requests start from
    // nothing. It serves the same folder, so Script and List keep working, and the update is
    // pointed to its address.
    testsupport::LoopbackServer server;
    server.ServeFolder(server_.path() / "vud", "/vud/");
    qz::RMSGlobal::SetHttpPath(server.Url("/vud/"));
    // The copies installed in the first round would be up to date in the second, and nothing would
    // be fetched.
    std::filesystem::remove_all(Local("Lua"));
    std::string list;
    for (int i = 0; i < 12; ++i) {
      std::string name = "Lua/s" + std::to_string(i) + ".lua", body = "return " + std::to_string(i);
      Script(name, body);
      // Without a delay, a transfer could end before the next one starts, and the overlap checked
      // below might not occur.
      server.Delay(ScriptPath(name), std::chrono::milliseconds(15));
      list += name + "|" + Md5(body) + "\n";
    }
    List(list);
    qz::ProjectSetting::SetLuaScriptTransfers(transfers);
    ASSERT_TRUE(RunUpdate());
    qz::ProjectSetting::ResetSettings();
    // Twelve scripts and the empty line after the last line feed.
    EXPECT_EQ(RM::luaScriptsCount, 13);
    EXPECT_EQ(testsupport::ReadFile(Local("Lua/s11.lua")), "return 11");
    EXPECT_LE(server.maxConcurrentRequests(), transfers);
    // More than one at a time is required, but not the full three, as reaching the limit exactly
    // depends on timing.
    if (transfers > 1) {
      EXPECT_GT(server.maxConcurrentRequests(), 1);
    }
  }
}

// A list long enough to be hashed in several pieces, with blank and refused
// lines among the scripts: exactly the changed scripts are fetched, wherever
// they stand, and every other line is counted as up to date.
TEST_F(LuaScriptUpdateTest, ALongListFetchesExactlyItsChangedScripts) {
  // The first and last scripts and those around 1024 and 2048. Blank and refused lines shift them
  // in the list: before script 1022 stand 1022 scripts, 146 blank lines and 1 refused line, so
  // confusing script numbers with line numbers would fetch the wrong ones.
  const std::set<int> changed = {0, 1022, 1023, 1024, 1025, 2047, 2048, 2599};
  std::string list;
  int lines = 0;
  for (int i = 0; i < 2600; ++i) {
    if (i % 7 == 3) list += "\n";
    if (i == 1020) list += "../outside.lua|" + Md5("x") + "\n";
    std::string name = "Lua/p" + std::to_string(i / 300) + "/s" + std::to_string(i) + ".lua";
    testsupport::WriteFile(Local(name), "old " + name);
    std::string body = changed.contains(i) ? "new " + name : "old " + name;
    // An unchanged script is not put on the server, but a request for it would still be recorded
    // and would spoil the comparison below.
    if (changed.contains(i)) Script(name, body);
    list += name + "|" + Md5(body) + "\n";
    lines = i;
  }
  List(list);
  ASSERT_TRUE(RunUpdate());
  std::set<std::string> fetched;
  // The list's own address contains "LuaScripts" but not ".lua", so it is left out. Cutting at the
  // question mark removes the time stamp.
  for (const auto& path : http_.RequestedPaths())
    if (path.find(".lua") != std::string::npos) fetched.insert(path.substr(0, path.find('?')));
  std::set<std::string> expected;
  for (int i : changed) {
    std::string name = "Lua/p" + std::to_string(i / 300) + "/s" + std::to_string(i) + ".lua";
    expected.insert(ScriptPath(name));
    EXPECT_EQ(testsupport::ReadFile(Local(name)), "new " + name);
  }
  // Equal sets rule out both a missed change and a needless fetch.
  EXPECT_EQ(fetched, expected);
  // The list has 2600 scripts, 371 blank lines, 1 refused line and the empty last one, 2973 in
  // all, of which 2972 are counted.
  EXPECT_EQ(RM::luaScriptsCount, RM::luaScriptsDownloadCount - 1) << "all but the refused line, of " << lines + 1;
}

// A check that takes longer than the frame's budget is spread over frames,
// at least one line each: the frames keep coming, the check ends, and the
// loading screen's bar moves meanwhile.
TEST_F(LuaScriptUpdateTest, ALongCheckSpansFramesAndTheLoadingBarMoves) {
  // The local copies already match the list, and no script is on the server, so the frames are
  // spent on checking alone.
  std::string list;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "Lua/m" + std::to_string(i % 10) + "/s" + std::to_string(i) + ".lua";
    testsupport::WriteFile(Local(name), name);
    list += name + "|" + Md5(name) + "\n";
  }
  List(list);
  // A budget spent before the task runs: one line per frame, over 3000
  // frames of 1/30 s, which the once-a-second refresh of the bar sees.
  qz::Coroutines::SetCostTimeLimit(1000, 1e-9);
  RM::UpdateLuaScripts();
  std::vector<float> bar;
  // The limit uses the real clock, because the simulated one advances with each step and says
  // nothing about a loop that hangs.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!RM::luaInitialized && std::chrono::steady_clock::now() < deadline) {
    loop_.Step();
    // Values are collected only once the list has been split, as the progress has no total before
    // that.
    if (RM::luaScriptsDownloadCount > 0) bar.push_back(manager().loadingSlider->value());
  }
  ASSERT_TRUE(RM::luaInitialized);
  EXPECT_EQ(RM::luaScriptsCount, 3001);
  // One script stands for the rest here: a copy that matches its MD5 is not requested, even when
  // the check is spread over many frames.
  EXPECT_EQ(RequestsFor(ScriptPath("Lua/m0/s0.lua")), 0);
  EXPECT_GE(bar.size(), 3000u) << "the check ran in " << bar.size() << " frames";
  // A value strictly between 0 and 1 is needed; a bar that jumped from empty to full would pass
  // the frame count above but not this.
  EXPECT_TRUE(std::any_of(bar.begin(), bar.end(), [](float value) { return value > 0 && value < 1; }))
      << "the bar never showed the check under way in " << bar.size() << " frames, last " << bar.back();
}

}  // namespace
}  // namespace qztest
