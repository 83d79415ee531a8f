/*
 * Checks how the manager compares the game's version with the listing on the update server.
 * Initialize runs the check as a task, while CheckVersion answers directly; both read the listing,
 * find the entry for this build and compare or store its data version. If the build is not listed,
 * a second listing supplies the address of the new build. Each test writes the listings first,
 * runs a check, and then reads the stored version and the message panel.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ResourceFixture.h"
#include "engine/Time.h"
#include "resources/OleAutomationDate.h"

namespace qztest {
namespace {

class VersionCheckTest : public ResourceFixture {
 protected:
  // Initialize starts the check as a task; the frames step until it has ended.
  void RunInitialize() {
    // The wait ends when the version is accepted or the panel opens, so the panel must be hidden
    // beforehand or the wait would end too early. A failed ASSERT leaves only this helper; the
    // calling test continues.
    RM::Initialize();
    ASSERT_TRUE(loop_.StepUntil([&] { return RM::initialized || messageVisible(); }, 20));
  }
};

// One arrangement of server files with its expected outcome. A rejected case always has a message,
// and an accepted one has none.
struct CheckCase {
  const char* name;
  bool offline;
  const char* versions;   // nullptr: the listing is missing (404)
  const char* downloads;  // nullptr: missing
  bool accepted;
  std::string message;          // the panel's text; empty: no panel
  std::string openedOnConfirm;  // address opened by pressing confirm
};

// Versions are compared as exact text, so "1.70" and " 1.7" do not match "1.7". For the address,
// the first entry with the right platform counts: "later.example" is ignored. An empty, absent or
// non-web address gives the address error and opens nothing.
TEST_F(VersionCheckTest, FirstCheckFollowsTheListings) {
  const std::string store = "https://store.example/qz";
  const CheckCase cases[] = {
      {"accepted", false, R"([{"ExeVer":"1.6","DataVer":"3"},{"ExeVer":"1.7","DataVer":"12"}])", nullptr, true, "", ""},
      {"unreachable", true, R"([{"ExeVer":"1.7","DataVer":"12"}])", nullptr, false, RM::ERRORTEXT_NETWORK, ""},
      {"listing missing", false, nullptr, nullptr, false, RM::ERRORTEXT_CONTENT_FTP, ""},
      {"listing not JSON", false, "<html>oops</html>", nullptr, false, RM::ERRORTEXT_CONTENT_FTP, ""},
      {"listing of the wrong shape", false, R"({"ExeVer":"1.7"})", nullptr, false, RM::ERRORTEXT_CONTENT_FTP, ""},
      {"unlisted, address in a later element", false, R"([{"ExeVer":"1.70","DataVer":"1"},{"ExeVer":" 1.7","DataVer":"2"}])",
       R"([{"Platform":"TW_iOS","Url":"https://apple.example"},{"Platform":"TW_Android","Url":"https://store.example/qz"},
           {"Platform":"TW_Android","Url":"https://later.example"}])",
       false, RM::ERRORTEXT_CONTENT_BINARY, store},
      {"empty listing", false, "[]", R"([{"Platform":"TW_Android","Url":"https://store.example/qz"}])", false,
       RM::ERRORTEXT_CONTENT_BINARY, store},
      {"unlisted, empty address", false, "[]", R"([{"Platform":"TW_Android","Url":""}])", false, RM::ERRORTEXT_APP_URL,
       ""},
      {"unlisted, no address for the platform", false, "[]", R"([{"Platform":"TW_iOS","Url":"https://a.example"}])",
       false, RM::ERRORTEXT_APP_URL, ""},
      {"unlisted, download listing missing", false, "[]", nullptr, false, RM::ERRORTEXT_CONTENT_FTP, ""},
      {"unlisted, address not a web address", false, "[]", R"([{"Platform":"TW_Android","Url":"file:///etc/passwd"}])",
       false, RM::ERRORTEXT_APP_URL, ""},
  };
  // The accepted case comes first, so the following rejections also show that Initialize discards
  // an earlier acceptance and its version "12".
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's listings; a leftover file would turn a case meant to get a 404
    // into a different one.
    std::filesystem::remove_all(server_.path() / "vud");
    std::filesystem::create_directories(server_.path() / "vud");
    if (c.versions) Listing(c.versions);
    if (c.downloads) ServerFile("APP_DownloadPath.dat", c.downloads);
    engine::Application::SetOffline(c.offline);
    // Clears the quit request that a fatal case leaves behind, which the store cases expect to be
    // absent.
    engine::Application::ResetQuit();
    manager().uiResource->SetActive(false);
    manager().text_Content->set_text("");

    RunInitialize();

    EXPECT_EQ(RM::initialized, c.accepted);
    EXPECT_EQ(RM::resourceVersion, c.accepted ? "12" : "");
    EXPECT_EQ(messageVisible(), !c.message.empty());
    EXPECT_EQ(messageText(), c.message);
    if (c.message.empty()) continue;
    PressConfirm();
    // The second press tells the two kinds of message apart: the store address is opened again,
    // while a fatal message has already requested the quit on the first press.
    PressConfirm();
    if (c.openedOnConfirm.empty()) {
      EXPECT_TRUE(engine::Application::openedUrls().empty());
      EXPECT_TRUE(engine::Application::isQuitRequested());
    } else {
      // The new build's page opens on every tap; the panel stays and nothing quits.
      EXPECT_EQ(engine::Application::openedUrls(), (std::vector<std::string>{store, store}));
      EXPECT_TRUE(messageVisible());
      EXPECT_FALSE(engine::Application::isQuitRequested());
    }
  }
}

// When a build is listed twice, the later entry gives the data version, here "6". The accepted
// version is also copied to RMSGlobal, and the log line shows the listing being requested with a
// query after the "?".
TEST_F(VersionCheckTest, LastListedVersionWins) {
  Listing(R"([{"ExeVer":"1.7","DataVer":"5"},{"ExeVer":"1.7","DataVer":"6"}])");
  testsupport::LogCapture log;
  RunInitialize();
  EXPECT_TRUE(RM::initialized);
  EXPECT_EQ(RM::resourceVersion, "6");
  EXPECT_EQ(qz::RMSGlobal::RESOURCES_VERSION, "6");
  EXPECT_TRUE(log.Contains("Online Reosurce Version : 6"));
  EXPECT_TRUE(log.Contains("Load " + http_.Url("/vud/ResourcePath_ANDROID.dat?")));
}

// Once a version is stored, CheckVersion returns true only while the server still lists the same
// one. On a change from 5 to 6 it returns false, shows the check error and keeps "5", so the
// running game does not switch versions midway.
TEST_F(VersionCheckTest, LaterCheckDetectsAChangedVersion) {
  Listing(R"([{"ExeVer":"1.7","DataVer":"5"}])");
  RunInitialize();
  ASSERT_TRUE(RM::initialized);
  testsupport::LogCapture log;
  EXPECT_TRUE(RM::CheckVersion());
  EXPECT_TRUE(log.Contains("Current Reosurce Version : 5"));
  EXPECT_FALSE(messageVisible());

  Listing(R"([{"ExeVer":"1.7","DataVer":"6"}])");
  EXPECT_FALSE(RM::CheckVersion());
  EXPECT_EQ(RM::resourceVersion, "5");
  EXPECT_EQ(messageText(), RM::ERRORTEXT_CHECK_DATA);

  // Initialize forgets the version, so a restart accepts the new one.
  manager().uiResource->SetActive(false);
  RunInitialize();
  EXPECT_TRUE(RM::initialized);
  EXPECT_EQ(RM::resourceVersion, "6");
}

TEST_F(VersionCheckTest, RequestsCarryTheLocalTimeAsAnOleDate) {
  std::string query;
  // This handler answers the listing request in place of a file and keeps the query. Were there no
  // "?", find would return npos, npos + 1 would wrap to 0, and the whole path would then fail the
  // digits check.
  http_.Get("/vud/ResourcePath_ANDROID.dat", [&](const httplib::Request& request, httplib::Response& response) {
    query = request.target.substr(request.target.find('?') + 1);
    response.set_content(R"([{"ExeVer":"1.7","DataVer":"1"}])", "text/plain");
  });
  // Taken before the request, hence the tolerance of 1 / 86400 day, which is one second.
  double expected = qz::OleAutomationDate::FromTimePoint(engine::Time::Now());
  // No version is stored yet after SetUp, so the check accepts whatever is listed.
  ASSERT_TRUE(RM::CheckVersion());
  ASSERT_FALSE(query.empty());
  EXPECT_EQ(query.find_first_not_of("0123456789."), std::string::npos) << query;
  EXPECT_NEAR(std::stod(query), expected, 1.0 / 86400);
}

// Day 0 is 30 December 1899, which puts 2 January 2026 at 46024, and noon adds half a day. The
// text keeps 15 significant digits and drops a needless fraction: 46024.751234567891 has five
// digits before the point, so ten remain after it.
TEST(OleAutomationDateTest, CountsDaysFromTheEndOf1899InLocalTime) {
  std::tm noon{};
  noon.tm_year = 2026 - 1900;
  noon.tm_mon = 0;
  noon.tm_mday = 2;
  noon.tm_hour = 12;
  // A negative value lets mktime work out daylight saving for the local zone; a fixed 0 could
  // shift noon by an hour where it applies.
  noon.tm_isdst = -1;
  auto when = std::chrono::system_clock::from_time_t(std::mktime(&noon));
  EXPECT_DOUBLE_EQ(qz::OleAutomationDate::FromTimePoint(when), 46024.5);
  EXPECT_EQ(qz::OleAutomationDate::ToText(46024.5), "46024.5");
  EXPECT_EQ(qz::OleAutomationDate::ToText(46024.0), "46024");
  EXPECT_EQ(qz::OleAutomationDate::ToText(46024.751234567891), "46024.7512345679");
}

}  // namespace
}  // namespace qztest
