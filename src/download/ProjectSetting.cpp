/*
 * Keeps the replaceable deployment values in one object that all the static getters and setters
 * share. The string, key and IV getters return references into that object, so a later setter or
 * reset changes what an earlier reference reads. Cipher texts and the transfer count are checked
 * before they are stored, so a refused value leaves the previous one in place.
 */
#include "download/ProjectSetting.h"

#include <stdexcept>

namespace qz {
namespace {

struct Deployment {
  std::string bundleId;
  std::string ftpAccount{ProjectSetting::kDefaultFtpAccount};
  std::string ftpPassword{ProjectSetting::kDefaultFtpPassword};
  std::string ftpAddress;
  std::string facebookId;
  std::string facebookName;
  int luaScriptTransfers = ProjectSetting::kDefaultLuaScriptTransfers;
  // The default passes the same length check as a configured key, so a default that is not 16
  // bytes long would throw whenever a Deployment is built.
  ProjectSetting::CipherBytes key = ProjectSetting::CipherBytesOf(ProjectSetting::kDefaultCipherKey, "cipher key");
  ProjectSetting::CipherBytes iv = ProjectSetting::CipherBytesOf(ProjectSetting::kDefaultCipherIV, "cipher IV");
};

Deployment& Settings() {
  // Built on the first call, so the accessors also work while other files' statics are still being
  // initialised.
  static Deployment settings;
  return settings;
}

}  // namespace

std::string_view ToString(EArea area) {
  switch (area) {
    case EArea::TW: return "TW";
    case EArea::HK: return "HK";
    case EArea::TH: return "TH";
    case EArea::CN: return "CN";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "TW";
}

ProjectSetting::CipherBytes ProjectSetting::CipherBytesOf(std::string_view text, std::string_view what) {
  CipherBytes bytes{};
  // Bytes are counted, not characters: 16 characters of which one takes two bytes in UTF-8 make 17
  // and are refused.
  if (text.size() != bytes.size()) {
    throw std::invalid_argument(std::string(what) + " must be exactly 16 bytes, got " + std::to_string(text.size()));
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
  return bytes;
}

const std::string& ProjectSetting::Bundle_ID() { return Settings().bundleId; }
const std::string& ProjectSetting::Project_FTP_Account() { return Settings().ftpAccount; }
const std::string& ProjectSetting::Project_FTP_Password() { return Settings().ftpPassword; }
const std::string& ProjectSetting::Project_FTP_Address() { return Settings().ftpAddress; }
const std::string& ProjectSetting::FacebookId() { return Settings().facebookId; }
const std::string& ProjectSetting::FacebookName() { return Settings().facebookName; }
const ProjectSetting::CipherBytes& ProjectSetting::Project_EnCrypt_Key() { return Settings().key; }
const ProjectSetting::CipherBytes& ProjectSetting::Project_EnCrypt_IV() { return Settings().iv; }

void ProjectSetting::SetBundleId(std::string value) { Settings().bundleId = std::move(value); }
void ProjectSetting::SetFtpAccount(std::string value) { Settings().ftpAccount = std::move(value); }
void ProjectSetting::SetFtpPassword(std::string value) { Settings().ftpPassword = std::move(value); }
void ProjectSetting::SetFtpAddress(std::string value) { Settings().ftpAddress = std::move(value); }
void ProjectSetting::SetFacebookId(std::string value) { Settings().facebookId = std::move(value); }
void ProjectSetting::SetFacebookName(std::string value) { Settings().facebookName = std::move(value); }
void ProjectSetting::SetEnCryptKey(std::string_view text) { Settings().key = CipherBytesOf(text, "cipher key"); }
void ProjectSetting::SetEnCryptIV(std::string_view text) { Settings().iv = CipherBytesOf(text, "cipher IV"); }

int ProjectSetting::LuaScriptTransfers() { return Settings().luaScriptTransfers; }

void ProjectSetting::SetLuaScriptTransfers(int count) {
  // Both ends are allowed: 1 and 32 pass, 0 and 33 throw.
  if (count < 1 || count > kMaxLuaScriptTransfers)
    throw std::invalid_argument("script transfers must be 1 to " + std::to_string(kMaxLuaScriptTransfers) + ", not " +
                                std::to_string(count));
  Settings().luaScriptTransfers = count;
}

// Assigns into the existing object, so references the getters gave out earlier stay valid and now
// read the defaults.
void ProjectSetting::ResetSettings() { Settings() = Deployment{}; }

}  // namespace qz
