/*
 * Drives the FTP client against a live server and checks the effects from outside the client: on
 * the server's disk through area_, in the commands the server received, and in the captured log.
 * SetUp starts a server for the test, creates the area folder and then builds the client from that
 * server's host and account. Refused or failed server operations are expected as neutral results
 * plus a LastError text, while a missing local upload file and malformed JSON throw. After a test
 * that had a server, TearDown searches the whole log for the password.
 */
#include "publish/FTP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "publish/CryptUtils.h"
#include "download/ProjectSetting.h"
#include "support/FtpServer.h"
#include "support/TestSupport.h"

namespace {

using qz::FTP;
using qz::ProjectSetting;
using testsupport::ReadFile;
using testsupport::WriteFile;

// A real vsftpd with the area folder "TW" in place, and an FTP logged in to it.
class FtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp here, so server_, area_ and ftp_ stay unset; the test body is
    // not run, but TearDown still is.
    if (std::string reason = testsupport::FtpServer::WhyUnavailable(); !reason.empty()) GTEST_SKIP() << reason;
    server_ = std::make_unique<testsupport::FtpServer>();
    area_ = server_->MakeFolder("TW");
    ftp_ = std::make_unique<FTP>(AccountWithPassword(server_->password()));
  }

  void TearDown() override {
    // Null after a skipped SetUp, when there is no password to look for.
    if (!server_) return;
    for (const auto& [type, message] : log_.Messages()) {
      EXPECT_EQ(message.find(server_->password()), std::string::npos) << "password logged in: " << message;
    }
  }

  FTP::Account AccountWithPassword(const std::string& password) const {
    return FTP::Account{server_->host(), server_->userName(), password,
                        ProjectSetting::CipherBytesOf(ProjectSetting::kDefaultCipherKey, "key"),
                        ProjectSetting::CipherBytesOf(ProjectSetting::kDefaultCipherIV, "iv")};
  }

  // Returns matching commands in the order of the server's record. The added space makes the verb
  // match as a whole word, and rfind with position 0 accepts it only at the start of the command.
  std::vector<std::string> CommandsStartingWith(const std::string& verb) const {
    std::vector<std::string> found;
    for (const auto& command : server_->CommandsReceived())
      if (command.rfind(verb + " ", 0) == 0) found.push_back(command);
    return found;
  }

  testsupport::LogCapture log_;
  testsupport::TempDir local_;
  // Declared before ftp_, and members are destroyed in reverse order, so the client goes away
  // while its server still exists.
  std::unique_ptr<testsupport::FtpServer> server_;
  std::filesystem::path area_;
  std::unique_ptr<FTP> ftp_;
};

TEST_F(FtpTest, PathStartsWithHostAndArea) {
  EXPECT_EQ(ftp_->FTP_PATH(), "ftp://" + server_->host() + "//TW//");
}

// A name without a slash is looked up in the area folder; with a slash, the last part is looked up
// in the folder before it. So "Sub" is absent while "Data/Sub" is found.
TEST_F(FtpTest, DirectoryExistWithoutSlashListsTheAreaFolderItself) {
  server_->MakeFolder("TW/Data/Sub");
  EXPECT_TRUE(ftp_->DirectoryExist("Data"));
  EXPECT_FALSE(ftp_->DirectoryExist("Sub"));  // lives in Data, not in the area folder
  EXPECT_FALSE(ftp_->DirectoryExist("Missing"));
  EXPECT_TRUE(ftp_->DirectoryExist("Data/Sub"));
  EXPECT_FALSE(ftp_->DirectoryExist("Data/Missing"));
  EXPECT_TRUE(log_.Contains("FTP DirectoryExist " + ftp_->FTP_PATH() + "Data/"));
}

// Both checks are needed: an MKD for an existing folder would be refused by the server, and an
// empty LastError alone would not show that none was sent.
TEST_F(FtpTest, MakeDirectoryOfAnExistingFolderSendsNoMkd) {
  server_->MakeFolder("TW/Data");
  ftp_->MakeDirectory("Data");
  EXPECT_TRUE(CommandsStartingWith("MKD").empty());
  EXPECT_EQ(ftp_->LastError(), "");
}

TEST_F(FtpTest, MakeDirectoryCreatesTheLastPartInItsParent) {
  ftp_->MakeDirectory("Data");
  ftp_->MakeDirectory("Data/Sub");
  EXPECT_TRUE(std::filesystem::is_directory(area_ / "Data" / "Sub"));
  // Each MKD carries only the last part, so "MKD Sub" has to be sent with Data as the current
  // folder. The parent must already exist, hence the two calls in this order.
  EXPECT_EQ(CommandsStartingWith("MKD"), (std::vector<std::string>{"MKD Data", "MKD Sub"}));
  EXPECT_TRUE(log_.Contains("FTP MakeDirectory " + ftp_->FTP_PATH() + "Data/Sub"));
}

TEST_F(FtpTest, MakeDirectoryBelowAMissingFolderIsLoggedNotThrown) {
  EXPECT_NO_THROW(ftp_->MakeDirectory("Missing/Sub"));
  // The missing parent is not created on the way, so a caller has to build a path level by level.
  EXPECT_FALSE(std::filesystem::exists(area_ / "Missing"));
  EXPECT_NE(ftp_->LastError(), "");
  EXPECT_TRUE(log_.Contains(engine::LogType::Exception, "FTP MakeDirectory"));
}

TEST_F(FtpTest, UploadStoresTheFileUnderTheFolder) {
  server_->MakeFolder("TW/Data");
  // The explicit count of 14 keeps the bytes after the embedded zero; a string made from the bare
  // literal would end after "plain " with 6.
  WriteFile(local_ / "a.txt", std::string("plain \0 bytes\n", 14));
  ftp_->Upload(local_.path().string() + "/", "a.txt", "Data/", false);
  EXPECT_EQ(ReadFile(area_ / "Data" / "a.txt"), std::string("plain \0 bytes\n", 14));
  EXPECT_TRUE(log_.Contains("FTP UploadFile " + ftp_->FTP_PATH() + "Data/a.txt"));
  EXPECT_EQ(ftp_->LastError(), "");
}

// Takes the parameter through WithParamInterface because FtpTest already derives from Test;
// TestWithParam would bring in a second Test base.
class FtpEncryptedUpload : public FtpTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(FtpEncryptedUpload, StoresTheCiphertextPaddedToTheNextBlock) {
  const std::size_t length = GetParam();
  std::string text(length, 'q');
  WriteFile(local_ / "s.lua", text);
  ftp_->Upload(local_.path().string() + "/", "s.lua", "", true);

  std::string stored = ReadFile(area_ / "s.lua");
  // An empty file is stored as 16 bytes, 16 as 32, 33 as 48 and 4096 as 4112.
  EXPECT_EQ(stored.size(), (length / 16 + 1) * 16);
  auto expected = qz::CryptUtils::EnCrypt(std::vector<std::uint8_t>(text.begin(), text.end()),
                                          ProjectSetting::Project_EnCrypt_Key(), ProjectSetting::Project_EnCrypt_IV());
  EXPECT_EQ(stored, std::string(expected.begin(), expected.end()));
}

INSTANTIATE_TEST_SUITE_P(Lengths, FtpEncryptedUpload, ::testing::Values(0u, 5u, 16u, 33u, 4096u),
    [](const ::testing::TestParamInfo<std::size_t>& info) { return "Bytes" + std::to_string(info.param); });

// A missing local file is the one upload failure here that reaches the caller as an exception; a
// missing folder on the server is only logged.
TEST_F(FtpTest, UploadOfAMissingLocalFileThrows) {
  EXPECT_THROW(ftp_->Upload(local_.path().string() + "/", "nothing.txt", "", false), std::runtime_error);
}

TEST_F(FtpTest, UploadIntoAMissingFolderIsLoggedNotThrown) {
  WriteFile(local_ / "a.txt", "x");
  EXPECT_NO_THROW(ftp_->Upload(local_.path().string() + "/", "a.txt", "Missing/", false));
  EXPECT_NE(ftp_->LastError(), "");
  EXPECT_TRUE(log_.Contains(engine::LogType::Exception, "FTP UploadFile"));
}

TEST_F(FtpTest, WrongPasswordGivesNeutralResultsAndNoPasswordInTheLog) {
  server_->MakeFolder("TW/Data");
  // Contains the real password as its tail, so the search in TearDown would notice this one in the
  // log as well.
  const std::string wrong = "wrong-" + server_->password();
  FTP intruder(AccountWithPassword(wrong));
  // One refused login only: the server makes each one wait.
  EXPECT_FALSE(intruder.DirectoryExist("Data"));
  EXPECT_NE(intruder.LastError(), "");
  for (const auto& [type, message] : log_.Messages()) EXPECT_EQ(message.find(wrong), std::string::npos) << message;
}

TEST_F(FtpTest, FileExistAndListDirectory) {
  // MakeFolder returns the path of the new folder, so the file can be written straight into it.
  WriteFile(server_->MakeFolder("TW/Data") / "b.dat", "b");
  WriteFile(area_ / "Data" / "a.dat", "a");
  EXPECT_TRUE(ftp_->FileExist("Data", "a.dat"));
  EXPECT_TRUE(ftp_->FileExist("Data/", "b.dat"));
  EXPECT_FALSE(ftp_->FileExist("Data", "c.dat"));

  auto names = ftp_->ListDirectory("Data");
  // The listing's order is up to the server, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.dat", "b.dat"}));
  EXPECT_TRUE(log_.Contains("FTP ListDirectory " + ftp_->FTP_PATH() + "Data//"));
}

TEST_F(FtpTest, RenameWorksInsideTheOriginsFolder) {
  WriteFile(server_->MakeFolder("TW/Data") / "old.txt", "content");
  // The new name has no folder part and is taken relative to the file's own folder, not to the
  // area folder.
  ftp_->Rename("Data/old.txt", "new.txt");
  EXPECT_FALSE(std::filesystem::exists(area_ / "Data" / "old.txt"));
  EXPECT_EQ(ReadFile(area_ / "Data" / "new.txt"), "content");
}

TEST_F(FtpTest, DownloadFileReplacesTheLocalFile) {
  WriteFile(server_->MakeFolder("TW/Data") / "list.txt", "line 1\nline 2\n");
  // The old content has 22 bytes and the new 14, so writing over it without truncating would leave
  // a visible tail of 8.
  WriteFile(local_ / "list.txt", "old and longer content");
  ftp_->DownloadFile("Data", "list.txt", local_.path().string());
  EXPECT_EQ(ReadFile(local_ / "list.txt"), "line 1\nline 2\n");
  EXPECT_TRUE(log_.Contains("FTP DownloadFile " + ftp_->FTP_PATH() + "Data//list.txt"));
}

// The requested name exists locally but not on the server, so opening the local file for writing
// before the transfer is known to work would destroy it. The count of one entry also rules out a
// leftover partial file.
TEST_F(FtpTest, DownloadOfAMissingFileLeavesTheLocalFolderAlone) {
  server_->MakeFolder("TW/Data");
  WriteFile(local_ / "keep.txt", "kept");
  ftp_->DownloadFile("Data", "keep.txt", local_.path().string());
  EXPECT_NE(ftp_->LastError(), "");
  EXPECT_EQ(ReadFile(local_ / "keep.txt"), "kept");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(local_.path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(FtpTest, TypedDownloadParsesJson) {
  WriteFile(area_ / "versions.json", R"({"1.7": "12", "1.6": "9"})");
  WriteFile(area_ / "broken.json", R"({"1.7": )");
  using Versions = std::map<std::string, std::string>;
  // The Versions alias is needed inside the macros below: the comma in the map type would
  // otherwise split the macro's arguments. The three calls give three outcomes: a value, an empty
  // optional for a missing file, and an exception for text that is not valid JSON.
  auto versions = ftp_->DownloadFile<Versions>("versions.json", false);
  ASSERT_TRUE(versions.has_value());
  EXPECT_EQ(versions->at("1.7"), "12");
  EXPECT_FALSE(ftp_->DownloadFile<Versions>("missing.json", false).has_value());
  EXPECT_THROW(ftp_->DownloadFile<Versions>("broken.json", false), std::exception);
}

}  // namespace
