/*
 * Gathers the deployment settings from defaults, a JSON file and command-line options, checks them
 * and hands them to the rest of the program. Later sources win: the constructor fills in the
 * defaults, Parse overwrites the keys it finds, and ApplyArguments overwrites what was given as an
 * option. Two tables of member pointers drive reading and printing, so a setting listed there
 * needs no code of its own for that. Nothing outside the object changes until Apply, which
 * validates first, or ApplyLimits, which passes on the bounds without validating.
 */
#include "download/ClientSettings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <sstream>

#include "download/DownloadLimits.h"
#include "download/ProjectSetting.h"
#include "download/RMSGlobal.h"
#include "engine/Application.h"
#include "engine/HttpClient.h"
#include "engine/WholeFile.h"

namespace qz {
namespace {

using Json = nlohmann::json;

constexpr const char* kSettingsOption = "settings";
constexpr const char* kOfflineKey = "offline";
constexpr const char* kOfflineOption = "offline";
// The fixed width keeps the length of a secret out of the output.
constexpr const char* kMask = "********";

// The text settings: file key, option name, whether the value is a secret.
struct TextSetting {
  const char* key;
  const char* option;
  bool secret;
  // Pointer to member, so one table row serves whichever ClientSettings object a loop is working
  // on.
  std::string ClientSettings::*field;
  const char* help;
};

// Parse, ValueOptions, OptionsHelp, ApplyArguments and Describe all loop over or search this
// table. A new row reaches those five by itself, but Apply still needs a line to hand the value
// on.
const TextSetting kTextSettings[] = {
    {"updateServer", "update-server", false, &ClientSettings::updateServer, "update server base address, ending in /vud/"},
    {"ftpHost", "ftp-host", false, &ClientSettings::ftpHost, "FTP server host name"},
    {"ftpAccount", "ftp-account", false, &ClientSettings::ftpAccount, "FTP account"},
    {"ftpPassword", "ftp-password", true, &ClientSettings::ftpPassword, "FTP password"},
    {"cipherKey", "cipher-key", true, &ClientSettings::cipherKey, "16-character cipher key"},
    {"cipherIV", "cipher-iv", true, &ClientSettings::cipherIV, "16-character cipher IV"},
    {"bundleId", "bundle-id", false, &ClientSettings::bundleId, "store package identifier"},
    {"facebookId", "facebook-id", false, &ClientSettings::facebookId, "Facebook application identifier"},
    {"facebookName", "facebook-name", false, &ClientSettings::facebookName, "Facebook display name"},
};

// The number settings: file key, field, smallest value.
struct NumberSetting {
  const char* key;
  std::uint64_t ClientSettings::*field;
  std::uint64_t minimum;
};

// Parse and Describe use this table; there are no option names because these bounds come from the
// settings file alone. A new row also needs its own assignment in ApplyLimits to take effect.
const NumberSetting kNumberSettings[] = {
    {"connectTimeoutSeconds", &ClientSettings::connectTimeoutSeconds, 1},
    {"lowSpeedSeconds", &ClientSettings::lowSpeedSeconds, 1},
    {"lowSpeedBytesPerSecond", &ClientSettings::lowSpeedBytesPerSecond, 1},
    {"maxListingBytes", &ClientSettings::maxListingBytes, 1},
    {"maxScriptBytes", &ClientSettings::maxScriptBytes, 1},
    {"maxListLineBytes", &ClientSettings::maxListLineBytes, 16},
    {"maxNamePartBytes", &ClientSettings::maxNamePartBytes, 1},
    {"listingTimeoutSeconds", &ClientSettings::listingTimeoutSeconds, 1},
    {"maxRequestBytes", &ClientSettings::maxRequestBytes, 1},
    {"requestTimeoutSeconds", &ClientSettings::requestTimeoutSeconds, 1},
    {"fileDownloadTimeoutSeconds", &ClientSettings::fileDownloadTimeoutSeconds, 1},
};

const NumberSetting* FindNumberSetting(const std::string& key) {
  for (const auto& setting : kNumberSettings)
    if (key == setting.key) return &setting;
  return nullptr;
}

// The parser marks only non-negative whole numbers as unsigned, so -1, 1.5 and "10" are all
// refused here. The minimum is inclusive: for maxListLineBytes 16 passes and 15 throws.
std::uint64_t ExpectCount(const Json& value, const NumberSetting& setting, const std::string& sourceName) {
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() < setting.minimum)
    throw SettingsError(sourceName + ": setting \"" + setting.key + "\" must be a whole number of at least " +
                        std::to_string(setting.minimum));
  return value.get<std::uint64_t>();
}

constexpr const char* kCaFileKey = "caFile";
constexpr const char* kCaFileOption = "ca-file";
constexpr const char* kScriptTransfersKey = "scriptTransfers";
constexpr const char* kScriptTransfersOption = "script-transfers";

// The where text opens the message, so the same check can blame a settings file, the command-line
// option or the finished settings.
void CheckScriptTransfers(int count, const std::string& where) {
  if (count < 1 || count > ProjectSetting::kMaxLuaScriptTransfers)
    throw SettingsError(where + ": setting \"scriptTransfers\" must be a whole number from 1 to " +
                        std::to_string(ProjectSetting::kMaxLuaScriptTransfers));
}

const TextSetting* FindTextSetting(const std::string& key) {
  for (const auto& setting : kTextSettings) {
    if (key == setting.key) return &setting;
  }
  return nullptr;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  auto text = engine::WholeFile::TryReadText(path, engine::WholeFile::kNoLimit, error);
  if (!text) throw SettingsError("cannot read settings file " + path.string());
  return std::move(*text);
}

// The message names the key and the source but leaves out the value, which may be a secret.
std::string ExpectString(const Json& value, const std::string& key, const std::string& sourceName) {
  if (!value.is_string()) throw SettingsError(sourceName + ": setting \"" + key + "\" must be a text");
  return value.get<std::string>();
}

// "line 2, column 5 (byte 17)" of a 1-based byte position from the parser.
std::string Position(const std::string& text, std::size_t byte) {
  std::size_t end = std::min(byte == 0 ? 0 : byte - 1, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (byte " + std::to_string(byte) + ")";
}

void CheckUpdateServer(const std::string& address) {
  // An empty address counts as not configured and passes.
  if (address.empty()) return;
  bool knownScheme = address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0 ||
                     address.rfind("file://", 0) == 0;
  if (!knownScheme) {
    throw SettingsError("update server address \"" + address + "\" must be an http, https or file address");
  }
  const std::string ending = "/vud/";
  // The last five characters must match, closing slash included, so an address ending in "/vud" is
  // refused.
  if (address.size() < ending.size() || address.compare(address.size() - ending.size(), ending.size(), ending) != 0) {
    throw SettingsError("update server address \"" + address + "\" must end in \"/vud/\"");
  }
}

void CheckCipherText(const std::string& text, const char* key) {
  // The size counts bytes, not characters: 16 letters of two UTF-8 bytes each give 32 and are
  // refused. CryptUtils::EnCrypt demands the same length of its key and IV.
  if (text.size() != 16) {
    throw SettingsError(std::string("setting \"") + key + "\" must be exactly 16 bytes, got " +
                        std::to_string(text.size()));
  }
}

}  // namespace

ClientSettings::ClientSettings()
    : ftpAccount(ProjectSetting::kDefaultFtpAccount),
      ftpPassword(ProjectSetting::kDefaultFtpPassword),
      cipherKey(ProjectSetting::kDefaultCipherKey),
      cipherIV(ProjectSetting::kDefaultCipherIV) {}

ClientSettings ClientSettings::LoadFile(const std::filesystem::path& path) {
  return Parse(ReadWholeFile(path), path.string());
}

// Throws at the first unusable entry, so a caller gets either a complete object or none. Values
// are checked here for type, and numbers also for range; the address, cipher and CA file checks
// wait for Validate.
ClientSettings ClientSettings::Parse(const std::string& text, const std::string& sourceName) {
  Json document;
  try {
    document = Json::parse(text);
  } catch (const Json::parse_error& failure) {
    // The parser's own message quotes the text it read, which may be a secret.
    throw SettingsError("settings file " + sourceName + " is not valid JSON at " + Position(text, failure.byte));
  } catch (const Json::out_of_range&) {
    // A number too large for any JSON number type; the message would quote it.
    throw SettingsError("settings file " + sourceName + " holds a number out of range");
  }
  if (!document.is_object()) throw SettingsError("settings file " + sourceName + " must hold a JSON object");

  // Starts from the defaults, so a key absent from the document keeps its default value.
  ClientSettings settings;
  for (const auto& [key, value] : document.items()) {
    if (const TextSetting* setting = FindTextSetting(key)) {
      settings.*(setting->field) = ExpectString(value, key, sourceName);
    } else if (const NumberSetting* number = FindNumberSetting(key)) {
      settings.*(number->field) = ExpectCount(value, *number, sourceName);
    } else if (key == kCaFileKey) {
      settings.caFile = ExpectString(value, key, sourceName);
    } else if (key == kOfflineKey) {
      if (!value.is_boolean()) throw SettingsError(sourceName + ": setting \"offline\" must be true or false");
      settings.offline = value.get<bool>();
    } else if (key == kScriptTransfersKey) {
      // Zero lies below the allowed range, so this call throws for a text, a fraction or any other
      // non-integer, and the conversion below is not reached.
      if (!value.is_number_integer()) CheckScriptTransfers(0, sourceName);
      long long count = value.get<long long>();
      // Out-of-range counts become 0 before the narrowing to int, which could otherwise make them
      // look valid: 4294967300 would commonly narrow to 4. Unsigned values too big for long long
      // turn negative and are caught by the same test.
      CheckScriptTransfers(count > 1000 || count < 0 ? 0 : static_cast<int>(count), sourceName);
      settings.scriptTransfers = static_cast<int>(count);
    } else {
      // Unknown keys are errors rather than being skipped, so a misspelt name cannot silently
      // leave a default in force.
      throw SettingsError(sourceName + ": unknown setting \"" + key + "\"");
    }
  }
  return settings;
}

ClientSettings ClientSettings::FromArguments(const engine::ArgParser& args) {
  ClientSettings settings;
  // The file must be loaded before the options are applied, because this assignment replaces the
  // whole object and would wipe out any override already made.
  if (auto file = args.Value(kSettingsOption)) settings = LoadFile(*file);
  settings.ApplyArguments(args);
  return settings;
}

// Lists the options that take a value; offline stands alone in FlagOptions because it takes none.
// An option read in ApplyArguments belongs in one of these two lists.
std::vector<std::string> ClientSettings::ValueOptions() {
  std::vector<std::string> options{kSettingsOption, kCaFileOption, kScriptTransfersOption};
  for (const auto& setting : kTextSettings) options.emplace_back(setting.option);
  return options;
}

std::vector<std::string> ClientSettings::FlagOptions() { return {kOfflineOption}; }

std::string ClientSettings::OptionsHelp() {
  std::ostringstream help;
  help << "  --settings FILE        JSON settings file\n";
  for (const auto& setting : kTextSettings) {
    std::string option = std::string("--") + setting.option + " VALUE";
    // Pads the option to 23 characters so the descriptions line up with the fixed lines:
    // "--ftp-host VALUE" has 16 and gets 7 spaces. An option of 23 or more still gets one space.
    help << "  " << option << std::string(option.size() < 23 ? 23 - option.size() : 1, ' ') << setting.help << "\n";
  }
  help << "  --ca-file FILE         extra trusted certificate authorities (PEM)\n";
  help << "  --offline              report no internet reachability\n";
  help << "  --script-transfers N   changed scripts fetched at the same time (1 to 32, default 4)\n";
  return help.str();
}

void ClientSettings::ApplyArguments(const engine::ArgParser& args) {
  for (const auto& setting : kTextSettings) {
    if (auto value = args.Value(setting.option)) this->*(setting.field) = *value;
  }
  if (auto value = args.Value(kCaFileOption)) caFile = *value;
  // The flag can only switch offline on; without it, the value from the file stays.
  if (args.Has(kOfflineOption)) offline = true;
  if (auto value = args.Value(kScriptTransfersOption)) {
    int count = 0;
    auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), count);
    // The whole text must be a number. For "8x" parsing stops before the x, so count is reset to 0
    // and the range check refuses it; an empty or overflowing text ends the same way.
    if (error != std::errc() || end != value->data() + value->size()) count = 0;
    CheckScriptTransfers(count, "--script-transfers");
    scriptTransfers = count;
  }
}

// Checks the finished values, whichever source they came from. The number bounds are not tested
// again here: their minimums are enforced while Parse reads them.
void ClientSettings::Validate() const {
  CheckUpdateServer(updateServer);
  CheckCipherText(cipherKey, "cipherKey");
  CheckCipherText(cipherIV, "cipherIV");
  CheckScriptTransfers(scriptTransfers, "settings");
  // An empty path means no extra certificate authorities and is accepted.
  if (!caFile.empty() && !std::filesystem::is_regular_file(caFile)) {
    throw SettingsError("CA file " + caFile.string() + " does not exist or is not a file");
  }
}

void ClientSettings::Apply() const {
  // Runs before the first setter, so a value refused here leaves the shared settings unchanged.
  Validate();
  RMSGlobal::SetHttpPath(updateServer);
  ProjectSetting::SetFtpAddress(ftpHost);
  ProjectSetting::SetFtpAccount(ftpAccount);
  ProjectSetting::SetFtpPassword(ftpPassword);
  ProjectSetting::SetEnCryptKey(cipherKey);
  ProjectSetting::SetEnCryptIV(cipherIV);
  ProjectSetting::SetBundleId(bundleId);
  ProjectSetting::SetFacebookId(facebookId);
  ProjectSetting::SetFacebookName(facebookName);
  ProjectSetting::SetLuaScriptTransfers(scriptTransfers);
  engine::Application::SetOffline(offline);
  ApplyLimits();
  // The transport can still refuse the file after Validate has found it. The error is rethrown as
  // a SettingsError naming the key, and the values handed over above stay in place.
  try {
    engine::HttpClient::SetExtraCaFile(caFile);
  } catch (const std::runtime_error& failure) {
    throw SettingsError(std::string("setting \"caFile\": ") + failure.what());
  }
}

void ClientSettings::ApplyLimits() const {
  engine::TransferLimits transfer;
  transfer.connectTimeout = std::chrono::seconds(connectTimeoutSeconds);
  transfer.lowSpeedTime = std::chrono::seconds(lowSpeedSeconds);
  // Capped before the cast, since a plain cast would keep only the low 32 bits: 4294967296 would
  // become 0, but is passed on as 4294967295.
  transfer.lowSpeedBytesPerSecond = static_cast<std::uint32_t>(std::min<std::uint64_t>(lowSpeedBytesPerSecond, UINT32_MAX));
  engine::HttpClient::SetTransferLimits(transfer);
  // A reference, not a copy: the assignments below change the current limits directly.
  DownloadLimits& limits = DownloadLimits::Current();
  limits.maxListingBytes = maxListingBytes;
  limits.maxScriptBytes = maxScriptBytes;
  limits.maxListLineBytes = static_cast<std::size_t>(maxListLineBytes);
  limits.maxNamePartBytes = static_cast<std::size_t>(maxNamePartBytes);
  limits.maxRequestBytes = maxRequestBytes;
  // These three timeouts are capped at 86400 seconds, which also makes them fit an int; a setting
  // of 100000 takes effect as 86400.
  limits.requestTimeoutSeconds = static_cast<int>(std::min<std::uint64_t>(requestTimeoutSeconds, 86400));
  limits.listingTimeoutSeconds = static_cast<int>(std::min<std::uint64_t>(listingTimeoutSeconds, 86400));
  limits.fileDownloadTimeoutSeconds = static_cast<int>(std::min<std::uint64_t>(fileDownloadTimeoutSeconds, 86400));
}

std::string ClientSettings::Describe() const {
  std::ostringstream text;
  for (const auto& setting : kTextSettings) {
    const std::string& value = this->*(setting.field);
    text << setting.key << " = ";
    // An empty secret prints nothing after the equals sign, so the output still shows whether one
    // is set.
    if (setting.secret) text << (value.empty() ? "" : kMask);
    else text << '"' << value << '"';
    text << "\n";
  }
  text << kCaFileKey << " = \"" << caFile.string() << "\"\n";
  text << kOfflineKey << " = " << (offline ? "true" : "false") << "\n";
  // Prints the stored numbers, before the caps of ApplyLimits: a requestTimeoutSeconds of 100000
  // appears here as 100000.
  for (const auto& setting : kNumberSettings) text << setting.key << " = " << this->*(setting.field) << "\n";
  text << kScriptTransfersKey << " = " << scriptTransfers << "\n";
  return text.str();
}

}  // namespace qz
