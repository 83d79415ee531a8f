#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "download/ProjectSetting.h"

namespace qz {

// Blocking file operations on the project's FTP server, for the publishing
// tools (libcurl, passive mode). Every request logs in with the account.
// Paths are joined by plain concatenation below FTP_PATH(), which ends in
// "//"; callers write the separators inside their own paths.
//
// A network or server failure is logged as an exception and the operation
// returns its neutral result (nothing, false, the lines gathered so far, no
// value); LastError() then tells the caller what went wrong. Local failures
// (a missing local file, bad JSON) throw.
class FTP {
 public:
  struct Account {
    std::string host;  // host name, optionally with ":port"
    std::string userName;
    std::string password;
    ProjectSetting::CipherBytes key{};
    ProjectSetting::CipherBytes iv{};
  };

  // The account of the project settings (ProjectSetting).
  FTP();
  explicit FTP(Account account);

  // "ftp://" + host + "//" + area + "//".
  const std::string& FTP_PATH() const { return ftpPath_; }
  const std::string& FTP_USERNAME() const { return account_.userName; }

  // STOR of the local file localDirectoryPath + fileName to
  // FTP_PATH + ftpDirectoryPath + fileName, encrypted first when asked.
  void Upload(const std::string& localDirectoryPath, const std::string& fileName, const std::string& ftpDirectoryPath,
              bool encrypt);
  // Renames FTP_PATH + originPath to renameToPath (relative to originPath's folder).
  void Rename(const std::string& originPath, const std::string& renameToPath);
  // MKD of FTP_PATH + directoryPath unless the folder exists already.
  void MakeDirectory(const std::string& directoryPath);
  // Whether the folder above directoryPath lists its last part.
  bool DirectoryExist(const std::string& directoryPath);
  // Whether the folder directoryPath lists fileName.
  bool FileExist(const std::string& directoryPath, const std::string& fileName);
  // The names in the folder directoryPath, in the server's order.
  std::vector<std::string> ListDirectory(const std::string& directoryPath);
  // Fetches FTP_PATH + ftpDirectoryPath + "//" + fileName into
  // localDirectoryPath + "/" + fileName (created or replaced).
  void DownloadFile(const std::string& ftpDirectoryPath, const std::string& fileName,
                    const std::string& localDirectoryPath);
  // Fetches FTP_PATH + filePath as JSON text and converts it to T; no value
  // when the transfer fails. deCode has no effect.
  template <typename T>
  std::optional<T> DownloadFile(const std::string& filePath, bool deCode) {
    (void)deCode;
    std::optional<std::string> text = DownloadText(filePath);
    if (!text) return std::nullopt;
    return nlohmann::json::parse(*text).get<T>();
  }

  // What the last operation's network or server failure was; empty when it succeeded.
  const std::string& LastError() const { return lastError_; }

 private:
  struct Transfer;

  std::optional<std::string> DownloadText(const std::string& filePath);
  // The listing lines of a LIST of url.
  std::vector<std::string> ListDetails(const std::string& url);
  bool Perform(Transfer& transfer, const std::string& operation);

  Account account_;
  std::string ftpPath_;
  std::string lastError_;
};

}  // namespace qz
