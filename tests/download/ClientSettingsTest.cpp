/*
 * Follows client settings from JSON text, a file or command-line arguments into the globals that
 * the rest of the program reads. Parse and FromArguments build a ClientSettings, Validate checks
 * its values, and Apply and ApplyLimits copy them into ProjectSetting, RMSGlobal, Application,
 * HttpClient and DownloadLimits. Because those targets are process-wide, tests that apply settings
 * must put them back. Errors are checked by the words they contain, and secret values must stay
 * out of errors, descriptions and help text.
 */
#include "download/ClientSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "download/DownloadLimits.h"
#include "download/ProjectSetting.h"
#include "download/RMSGlobal.h"
#include "engine/Application.h"
#include "engine/CertificateAuthority.h"
#include "engine/HttpClient.h"
#include "support/TestSupport.h"

namespace {

using qz::ClientSettings;
using qz::SettingsError;

// Expects Parse to fail with a message containing every given word.
void ExpectParseError(const std::string& text, std::initializer_list<std::string> words) {
  // Covers Parse alone; a value that only Validate rejects would count as accepted here. FAIL
  // returns from the function, which is why this helper must return void.
  try {
    ClientSettings::Parse(text, "site.json");
    FAIL() << "accepted " << text;
  } catch (const SettingsError& failure) {
    for (const auto& word : words) {
      EXPECT_NE(std::string(failure.what()).find(word), std::string::npos) << failure.what();
    }
  }
}

// The parser has to be told which options take a value and which are bare flags, or it could not
// tell a value from the next argument. Both lists come from ClientSettings, so the tests use the
// real option names.
engine::ArgParser Arguments(std::vector<std::string> args) {
  return engine::ArgParser(std::move(args), ClientSettings::ValueOptions(), ClientSettings::FlagOptions());
}

class ClientSettingsTest : public ::testing::Test {
 protected:
  // Apply writes to globals that outlive the fixture. Without this reset, an offline flag or
  // server address set by one test would leak into the next one in the same process.
  void TearDown() override {
    qz::ProjectSetting::ResetSettings();
    qz::RMSGlobal::SetHttpPath("");
    engine::Application::SetOffline(false);
    engine::HttpClient::SetExtraCaFile({});
  }
};

TEST_F(ClientSettingsTest, DefaultsAreTheProjectDefaults) {
  ClientSettings settings;
  EXPECT_EQ(settings.ftpAccount, "FTPUser");
  EXPECT_EQ(settings.ftpPassword, "26193850");
  EXPECT_EQ(settings.cipherKey, "9081726354637281");
  EXPECT_EQ(settings.cipherIV, "3962815047392816");
  EXPECT_TRUE(settings.updateServer.empty());
  EXPECT_FALSE(settings.offline);
  EXPECT_EQ(settings.scriptTransfers, 4);
  // Defaults pass validation although the update server is empty, so an empty address counts as
  // not set rather than malformed.
  EXPECT_NO_THROW(settings.Validate());
}

TEST_F(ClientSettingsTest, FileValuesAreAppliedToTheProject) {
  auto settings = ClientSettings::Parse(R"({
    "updateServer": "https://cdn.example/vud/", "ftpHost": "ftp.example", "ftpPassword": "p4ss",
    "cipherKey": "ABCDEFGHIJKLMNOP", "bundleId": "tw.example.game", "facebookId": "1234", "offline": true,
    "scriptTransfers": 6
  })", "site.json");
  settings.Apply();
  EXPECT_EQ(qz::RMSGlobal::HTTP_PATH(), "https://cdn.example/vud/");
  EXPECT_EQ(qz::ProjectSetting::Project_FTP_Address(), "ftp.example");
  EXPECT_EQ(qz::ProjectSetting::Project_FTP_Password(), "p4ss");
  // The JSON does not mention ftpAccount, so its default must survive next to the values that were
  // given.
  EXPECT_EQ(qz::ProjectSetting::Project_FTP_Account(), "FTPUser");
  const auto& key = qz::ProjectSetting::Project_EnCrypt_Key();
  EXPECT_EQ(std::string(key.begin(), key.end()), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(qz::ProjectSetting::Bundle_ID(), "tw.example.game");
  EXPECT_EQ(qz::ProjectSetting::FacebookId(), "1234");
  // The offline setting has no getter of its own here; it shows as a network that cannot be
  // reached.
  EXPECT_EQ(engine::Application::internetReachability(), engine::NetworkReachability::NotReachable);
  EXPECT_EQ(qz::ProjectSetting::LuaScriptTransfers(), 6);
}

TEST_F(ClientSettingsTest, OptionsOverrideTheFile) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "s.json", R"({"updateServer": "https://a.example/vud/", "ftpHost": "a"})");
  // Mixes the three option forms: a value as the next argument, a value joined with "=", and a
  // bare flag. The file sets both updateServer and ftpHost, but only the first has an option, so
  // "a" must still come from the file.
  auto settings = ClientSettings::FromArguments(
      Arguments({"--settings", (dir / "s.json").string(), "--update-server=http://127.0.0.1:8080/vud/",
                 "--offline", "--ftp-password", "secret99", "--script-transfers", "2"}));
  EXPECT_EQ(settings.updateServer, "http://127.0.0.1:8080/vud/");
  EXPECT_EQ(settings.ftpHost, "a");
  EXPECT_EQ(settings.ftpPassword, "secret99");
  EXPECT_TRUE(settings.offline);
  EXPECT_EQ(settings.scriptTransfers, 2);
  // A value that is not a number fails as a SettingsError, the same type the JSON path throws.
  EXPECT_THROW(ClientSettings::FromArguments(Arguments({"--script-transfers", "many"})), SettingsError);
}

// One row of the error table: the settings text, and words that must all appear in the message.
struct BadSetting {
  std::string text;
  std::vector<std::string> words;
};

// Needs no TearDown, because its test only parses and validates and never applies anything.
class ClientSettingsErrors : public ::testing::TestWithParam<BadSetting> {};

TEST_P(ClientSettingsErrors, NameWhatIsWrong) {
  try {
    // Parse and Validate share one try block, so a row passes whichever of the two rejects it.
    // Moving a check from one to the other does not break the table.
    auto settings = ClientSettings::Parse(GetParam().text, "site.json");
    settings.Validate();
    FAIL() << "accepted " << GetParam().text;
  } catch (const SettingsError& failure) {
    for (const auto& word : GetParam().words) {
      EXPECT_NE(std::string(failure.what()).find(word), std::string::npos) << failure.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClientSettingsErrors,
    ::testing::Values(
        BadSetting{R"({"updateSrever": "x"})", {"site.json", "unknown setting", "updateSrever"}},
        BadSetting{"{\n  \"ftpHost\": \"a\",\n  oops\n}", {"site.json", "not valid JSON", "line 3"}},
        BadSetting{R"([1, 2])", {"site.json", "JSON object"}},
        BadSetting{R"({"ftpHost": 1e999})", {"site.json", "number out of range"}},
        BadSetting{R"({"ftpHost": 7})", {"ftpHost", "text"}},
        BadSetting{R"({"offline": "yes"})", {"offline", "true or false"}},
        BadSetting{R"({"updateServer": "https://cdn.example/game/"})", {"https://cdn.example/game/", "/vud/"}},
        BadSetting{R"({"updateServer": "https://cdn.example/vud"})", {"https://cdn.example/vud", "/vud/"}},
        BadSetting{R"({"updateServer": "ftp://cdn.example/vud/"})", {"ftp://cdn.example/vud/", "http"}},
        BadSetting{R"({"cipherIV": "123"})", {"cipherIV", "16 bytes"}},
        BadSetting{R"({"scriptTransfers": 0})", {"scriptTransfers", "1 to 32"}},
        BadSetting{R"({"scriptTransfers": 33})", {"scriptTransfers", "1 to 32"}},
        BadSetting{R"({"scriptTransfers": "4"})", {"scriptTransfers", "whole number"}},
        BadSetting{R"({"caFile": "/no/such/ca.pem"})", {"/no/such/ca.pem"}}),
    [](const ::testing::TestParamInfo<BadSetting>& info) { return testsupport::CaseName(std::to_string(info.index) + " " + info.param.words.back()); });

TEST_F(ClientSettingsTest, SecretsNeverAppearInDescribeOrErrors) {
  auto settings = ClientSettings::Parse(
      R"({"ftpPassword": "hunter2-pw", "cipherKey": "KEYKEYKEYKEYKEY1", "cipherIV": "IVIVIVIVIVIVIVI1", "ftpHost": "ftp.example"})",
      "site.json");
  std::string described = settings.Describe();
  // The last entry is the default password, which the parsed text replaces; neither the old nor
  // the new value may show.
  for (const char* secret : {"hunter2-pw", "KEYKEYKEYKEYKEY1", "IVIVIVIVIVIVIVI1", "26193850"}) {
    EXPECT_EQ(described.find(secret), std::string::npos) << described;
  }
  EXPECT_NE(described.find("ftp.example"), std::string::npos);
  EXPECT_NE(described.find("ftpPassword = ********"), std::string::npos) << described;

  // A syntax error right after a secret must not quote it back.
  ExpectParseError(R"({"ftpPassword": "hunter2-pw" "x"})", {"not valid JSON"});
  // ExpectParseError only checks for words that are present, so the same text is parsed again to
  // check that the secret is absent. A missing exception is already reported by the call above.
  try {
    ClientSettings::Parse(R"({"ftpPassword": "hunter2-pw" "x"})", "site.json");
  } catch (const SettingsError& failure) {
    EXPECT_EQ(std::string(failure.what()).find("hunter2"), std::string::npos) << failure.what();
  }
  // A wrong-length key is named, not shown.
  try {
    ClientSettings::Parse(R"({"cipherKey": "tooshortsecret"})", "site.json").Validate();
    FAIL();
  } catch (const SettingsError& failure) {
    EXPECT_EQ(std::string(failure.what()).find("tooshortsecret"), std::string::npos) << failure.what();
  }
  // Help text may name the secret options, but must not print their default values.
  for (const char* secret : {"26193850", "9081726354637281", "3962815047392816"}) {
    EXPECT_EQ(ClientSettings::OptionsHelp().find(secret), std::string::npos);
  }
}

TEST_F(ClientSettingsTest, CaFileReachesTheTransport) {
  testsupport::TempDir dir;
  auto authority = engine::CertificateAuthority::Generate();
  engine::CertificateAuthority::WritePem(dir / "ca.pem", authority.certificatePem(), false);
  testsupport::WriteFile(dir / "junk.pem", "no certificate here");
  ClientSettings settings;
  // Apply is run on a real certificate first and then on a file without one. The second call must
  // throw, which shows that the content is examined and not just the path.
  settings.caFile = dir / "ca.pem";
  settings.Apply();
  EXPECT_EQ(engine::HttpClient::ExtraCaFile(), dir / "ca.pem");
  settings.caFile = dir / "junk.pem";
  EXPECT_THROW(settings.Apply(), SettingsError);
}

TEST_F(ClientSettingsTest, MissingSettingsFileIsNamed) {
  try {
    ClientSettings::LoadFile("/no/such/settings.json");
    FAIL();
  } catch (const SettingsError& failure) {
    EXPECT_NE(std::string(failure.what()).find("/no/such/settings.json"), std::string::npos);
  }
}

}  // namespace

namespace {

// This second unnamed namespace is the same one as above within this source file, so the fixture
// and ExpectParseError are visible here.
TEST_F(ClientSettingsTest, TransferBoundsComeFromTheFile) {
  auto settings = qz::ClientSettings::Parse(R"({"connectTimeoutSeconds": 3, "lowSpeedSeconds": 4,
      "lowSpeedBytesPerSecond": 100, "maxListingBytes": 5000, "maxScriptBytes": 6000, "maxListLineBytes": 700,
      "maxNamePartBytes": 80, "listingTimeoutSeconds": 9, "fileDownloadTimeoutSeconds": 11})", "site.json");
  // Only the limits are applied, without touching server addresses or keys. They end up in two
  // places: connection and low-speed bounds in HttpClient, sizes and timeouts in DownloadLimits.
  settings.ApplyLimits();
  const engine::TransferLimits transfer = engine::HttpClient::transferLimits();
  EXPECT_EQ(transfer.connectTimeout, std::chrono::seconds(3));
  EXPECT_EQ(transfer.lowSpeedTime, std::chrono::seconds(4));
  EXPECT_EQ(transfer.lowSpeedBytesPerSecond, 100u);
  const qz::DownloadLimits& limits = qz::DownloadLimits::Current();
  EXPECT_EQ(limits.maxListingBytes, 5000u);
  EXPECT_EQ(limits.maxScriptBytes, 6000u);
  EXPECT_EQ(limits.maxListLineBytes, 700u);
  EXPECT_EQ(limits.maxNamePartBytes, 80u);
  EXPECT_EQ(limits.listingTimeoutSeconds, 9);
  EXPECT_EQ(limits.fileDownloadTimeoutSeconds, 11);
  EXPECT_NE(settings.Describe().find("maxScriptBytes = 6000"), std::string::npos);
  // A default-constructed ClientSettings carries the default limits, so applying it undoes the
  // small values for later tests. The check below sees 4096 again instead of 700.
  qz::ClientSettings().ApplyLimits();  // back to the defaults
  EXPECT_EQ(qz::DownloadLimits::Current().maxListLineBytes, 4096u);

  // Zero, a negative number, text and a fraction all share one message. A fraction is rejected,
  // not rounded.
  for (const char* text : {R"({"lowSpeedSeconds": 0})", R"({"maxListingBytes": -1})", R"({"maxScriptBytes": "big"})",
                           R"({"maxListLineBytes": 2.5})"}) {
    SCOPED_TRACE(text);
    ExpectParseError(text, {"site.json", "must be a whole number of at least"});
  }
}

}  // namespace
