// qzpack upload against a real FTP server.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "publish/CryptUtils.h"
#include "download/ProjectSetting.h"
#include "support/FtpServer.h"
#include "support/TestSupport.h"

namespace {

using qz::ProjectSetting;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Outcome of one qzpack run; a status of -1 means the command did not exit normally, so there is
// no exit code.
struct RunResult {
  int status = -1;
  std::string out, err;
};

// Runs the built qzpack program as a separate process and looks at its exit status, its output and
// the server's disk. The settings file and the captured output lie beside the tree in dir_, not in
// it, so they are not counted among the three files to upload.
class FtpUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string reason = testsupport::FtpServer::WhyUnavailable(); !reason.empty()) GTEST_SKIP() << reason;
    server_ = std::make_unique<testsupport::FtpServer>();
    area_ = server_->MakeFolder("TW");
    tree_ = dir_ / "tree";
    WriteFile(tree_ / "ResourcePath_ANDROID.dat", R"({"1.7": "12"})");
    WriteFile(tree_ / "LuaScripts" / "Logic" / "Game.lua", "Game = {}\n");
    WriteFile(tree_ / "LuaScripts" / "Logic" / "Network.lua", "Network = {}\n");
    // The account comes from a settings file, as deployments keep it.
    WriteFile(dir_ / "settings.json", "{\"ftpHost\": \"" + server_->host() + "\", \"ftpAccount\": \"" +
                                          server_->userName() + "\", \"ftpPassword\": \"" + server_->password() +
                                          "\"}");
  }

  // Runs "qzpack upload" through the shell. Each argument is put in single quotes, which keeps
  // spaces and lets an empty argument through as '', so an argument must not contain a single
  // quote itself. Output goes to files that each run overwrites, and the password checks sit here
  // so that every run gets them.
  RunResult Upload(const std::vector<std::string>& extra) {
    std::string command = "'" + (testsupport::BinDir() / "qzpack").string() + "' upload";
    for (const auto& arg : extra) command += " '" + arg + "'";
    command += " >'" + (dir_ / "out.txt").string() + "' 2>'" + (dir_ / "err.txt").string() + "'";
    int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, so an exit with 2 has to be unpacked
    // by WEXITSTATUS before it can be compared.
    RunResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir_ / "out.txt"), ReadFile(dir_ / "err.txt")};
    EXPECT_EQ(result.out.find(server_->password()), std::string::npos) << "password printed";
    EXPECT_EQ(result.err.find(server_->password()), std::string::npos) << "password printed";
    return result;
  }

  std::vector<std::string> Commands(const std::string& verb) const {
    std::vector<std::string> found;
    for (const auto& command : server_->CommandsReceived())
      if (command.rfind(verb + " ", 0) == 0) found.push_back(command);
    return found;
  }

  std::string Settings() const { return (dir_ / "settings.json").string(); }

  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::FtpServer> server_;
  std::filesystem::path area_, tree_;
};

TEST_F(FtpUploadTest, UploadsATreeCreatingTheFoldersItNeeds) {
  RunResult run = Upload({tree_.string(), "--ftp-dir", "vud/12", "--settings", Settings()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Uploaded 3 files"), std::string::npos) << run.out;
  auto target = area_ / "vud" / "12";
  EXPECT_EQ(ReadFile(target / "ResourcePath_ANDROID.dat"), R"({"1.7": "12"})");
  EXPECT_EQ(ReadFile(target / "LuaScripts" / "Logic" / "Game.lua"), "Game = {}\n");
  EXPECT_EQ(ReadFile(target / "LuaScripts" / "Logic" / "Network.lua"), "Network = {}\n");
  // Parents come before children, and Logic is made once although two files go into it. The target
  // folder "vud/12" is also created one level at a time.
  EXPECT_EQ(Commands("MKD"), (std::vector<std::string>{"MKD vud", "MKD 12", "MKD LuaScripts", "MKD Logic"}));
}

TEST_F(FtpUploadTest, SecondUploadCreatesNoFolders) {
  ASSERT_EQ(Upload({tree_.string(), "--ftp-dir", "vud/12", "--settings", Settings()}).status, 0);
  // The server's record keeps growing over both runs, so the count is taken between them and
  // compared afterwards.
  std::size_t mkdBefore = Commands("MKD").size();
  WriteFile(tree_ / "LuaScripts" / "Logic" / "Game.lua", "Game = { changed = true }\n");
  // The slashes around the folder must lead to the same place as "vud/12"; any other reading would
  // show up as new MKD commands or an unchanged Game.lua.
  RunResult again = Upload({tree_.string(), "--ftp-dir", "/vud/12/", "--settings", Settings()});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Commands("MKD").size(), mkdBefore);
  EXPECT_EQ(ReadFile(area_ / "vud" / "12" / "LuaScripts" / "Logic" / "Game.lua"), "Game = { changed = true }\n");
}

TEST_F(FtpUploadTest, EncryptStoresEachFileEncrypted) {
  // The empty folder name puts the tree directly into the area folder.
  RunResult run = Upload({tree_.string(), "--ftp-dir", "", "--encrypt", "--settings", Settings()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string plain = "Game = {}\n";
  // The settings file written by SetUp names no key or IV, so the defaults are expected. The 10
  // bytes of plaintext fill one padded block of 16.
  auto expected = qz::CryptUtils::EnCrypt(std::vector<std::uint8_t>(plain.begin(), plain.end()),
                                          ProjectSetting::CipherBytesOf(ProjectSetting::kDefaultCipherKey, "key"),
                                          ProjectSetting::CipherBytesOf(ProjectSetting::kDefaultCipherIV, "iv"));
  std::string stored = ReadFile(area_ / "LuaScripts" / "Logic" / "Game.lua");
  EXPECT_EQ(stored.size(), 16u);
  EXPECT_EQ(stored, std::string(expected.begin(), expected.end()));
}

TEST_F(FtpUploadTest, FailuresEndWithStatusOneAndOneLine) {
  // filesystem::remove deletes a directory only if it is empty, which holds here because nothing
  // has been uploaded yet.
  std::filesystem::remove(area_);  // the area folder is missing on the server
  RunResult run = Upload({tree_.string(), "--ftp-dir", "vud", "--settings", Settings()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("qzpack: cannot create folder vud"), std::string::npos) << run.err;
}

// Status 2 stands for a wrong command line, as opposed to 1 for a run that failed. The first call
// gives no host, the second no target folder, and --help succeeds without either.
TEST_F(FtpUploadTest, MissingHostOrFolderOptionIsAUsageError) {
  EXPECT_EQ(Upload({tree_.string(), "--ftp-dir", "vud"}).status, 2);
  EXPECT_EQ(Upload({tree_.string(), "--settings", Settings()}).status, 2);
  EXPECT_EQ(Upload({"--help"}).status, 0);
}

}  // namespace
