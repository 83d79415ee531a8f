#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/CommandLine.h"

namespace qz {

// A settings file or option that cannot be used; the message names the file,
// key or value (never a secret's value).
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The values that deployment decides: one JSON settings file plus command-line
// overrides. Keys of the file (all optional; see docs/settings.md):
//
//   "updateServer"  base address of the update server, ending in "/vud/"
//                   (http, https or file address), e.g. "https://cdn.example/vud/"
//   "ftpHost"       host name of the publishing tools' FTP server
//   "ftpAccount"    FTP account, default "FTPUser"
//   "ftpPassword"   FTP password, default "26193850"                  (secret)
//   "cipherKey"     16-character AES key text, default "9081726354637281" (secret)
//   "cipherIV"      16-character AES IV text, default "3962815047392816"  (secret)
//   "bundleId"      store package identifier
//   "facebookId"    Facebook application identifier
//   "facebookName"  display name of the application on Facebook
//   "caFile"        PEM file of extra trusted certificate authorities (local servers)
//   "offline"       true: the application reports no internet reachability
//   "scriptTransfers" changed scripts fetched at the same time, 1 to 32, default 4
//
// Bounds of every transfer (numbers, settings file only):
//   "connectTimeoutSeconds" (10), "lowSpeedSeconds" (20) and
//   "lowSpeedBytesPerSecond" (64): a transfer slower than that for that long
//   fails; "maxListingBytes" (4 MiB), "maxScriptBytes" (16 MiB),
//   "maxListLineBytes" (4096), "maxNamePartBytes" (255), and
//   "listingTimeoutSeconds" (60) for the whole transfer of a listing,
//   "maxRequestBytes" (64 MiB) for the scripts' own requests and
//   "requestTimeoutSeconds" (120) for those that block the frame,
//   "fileDownloadTimeoutSeconds" (120) for one file of the framework's
//   file-list update.
//
// Each key has an option of the same meaning: --update-server, --ftp-host,
// --ftp-account, --ftp-password, --cipher-key, --cipher-iv, --bundle-id,
// --facebook-id, --facebook-name, --ca-file, --offline, --script-transfers;
// --settings FILE names the file.
class ClientSettings {
 public:
  std::string updateServer;
  std::string ftpHost;
  std::string ftpAccount;
  std::string ftpPassword;
  std::string cipherKey;
  std::string cipherIV;
  std::string bundleId;
  std::string facebookId;
  std::string facebookName;
  std::filesystem::path caFile;
  bool offline = false;
  std::uint64_t connectTimeoutSeconds = 10;
  std::uint64_t lowSpeedSeconds = 20;
  std::uint64_t lowSpeedBytesPerSecond = 64;
  std::uint64_t maxListingBytes = 4 * 1024 * 1024;
  std::uint64_t maxScriptBytes = 16 * 1024 * 1024;
  std::uint64_t maxListLineBytes = 4096;
  std::uint64_t maxNamePartBytes = 255;
  std::uint64_t listingTimeoutSeconds = 60;
  std::uint64_t maxRequestBytes = 64 * 1024 * 1024;
  std::uint64_t requestTimeoutSeconds = 120;
  std::uint64_t fileDownloadTimeoutSeconds = 120;
  int scriptTransfers = 4;

  // The defaults.
  ClientSettings();

  // Reads a settings file over the defaults; throws SettingsError.
  static ClientSettings LoadFile(const std::filesystem::path& path);
  // Reads settings text; sourceName names it in errors.
  static ClientSettings Parse(const std::string& text, const std::string& sourceName);
  // The file named by --settings (if any), then the other options over it.
  static ClientSettings FromArguments(const engine::ArgParser& args);

  // The option names that FromArguments reads, for building an ArgParser.
  static std::vector<std::string> ValueOptions();
  static std::vector<std::string> FlagOptions();
  // Lines for a command's --help (no secret defaults).
  static std::string OptionsHelp();

  void ApplyArguments(const engine::ArgParser& args);
  // Throws SettingsError when a value cannot be used.
  void Validate() const;
  // Validates, then hands the values to ProjectSetting, RMSGlobal, the
  // application facts and the HTTP transport.
  void Apply() const;
  // The transfer and download bounds alone (also part of Apply).
  void ApplyLimits() const;
  // One "key = value" line per setting, secrets masked.
  std::string Describe() const;
};

}  // namespace qz
