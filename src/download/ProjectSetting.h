#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

enum class EVersion { Debug = 0, QA = 1, Release = 2, ReleaseTest = 3 };
enum class EArea { TW = 0, HK = 1, TH = 2, CN = 3 };

// Name of an area as the FTP paths write it ("TW").
std::string_view ToString(EArea area);

// Build and account settings of the project. The constants are fixed; the
// deployment values (store id, FTP host and account, Facebook ids, cipher key
// and IV) start at their defaults and are replaced by ClientSettings::Apply.
class ProjectSetting {
 public:
  using CipherBytes = std::array<std::uint8_t, 16>;

  static constexpr EVersion Version = EVersion::Release;
  static inline const std::string TestProjectName = "vud_test";
  static constexpr EArea Area = EArea::TW;
  static inline const std::string AreaName = "tw";
  static inline const std::string ProjectName = "vud";
  static inline const std::string BundleVersion = "1.7";
  static constexpr int BundleVersionCode = 14;
  static inline const std::string Project_FTP_Root;
  static inline const std::string Project_FTP_Port;
  static inline const std::string Project_DownloadPlatform = "TW_Android";
  static inline const std::string Project_MainScene = "Scenes/Main";
  static inline const std::string Project_EmptyScene = "Scenes/Empty";
  static constexpr int FrameRate = 30;
  static constexpr int Defalut_ScreenWidth = 1024;

  static constexpr int Layer_Default = 0;
  static constexpr int Layer_TransparentFX = 1;
  static constexpr int Layer_IgnoreRaycast = 2;
  static constexpr int Layer_Water = 4;
  static constexpr int Layer_UI = 5;
  static constexpr int Layer_Floor = 8;
  static constexpr int Layer_RenderTexture = 9;
  static constexpr int Layer_Reflection = 10;
  static constexpr int Layer_Role = 11;
  static constexpr int Layer_Obstacle = 12;
  static constexpr int Layer_UICamera = 13;
  static constexpr int Layer_DefaultNearHide = 18;
  static constexpr int Layer_DefaultFarHide = 19;
  static constexpr int Layer_FloorNearHide = 20;
  static constexpr int Layer_FloorFarHide = 21;
  static constexpr int Layer_ObstacleNearHide = 22;
  static constexpr int Layer_ObstacleFarHide = 23;
  static constexpr int Layer_ObstacleInvisible = 24;

  static constexpr std::string_view kDefaultFtpAccount = "FTPUser";
  static constexpr std::string_view kDefaultFtpPassword = "26193850";
  static constexpr std::string_view kDefaultCipherKey = "9081726354637281";
  static constexpr std::string_view kDefaultCipherIV = "3962815047392816";

  // Transfers in flight while the script update fetches changed scripts.
  static constexpr int kDefaultLuaScriptTransfers = 4;
  static constexpr int kMaxLuaScriptTransfers = 32;

  // Deployment settings.
  static const std::string& Bundle_ID();
  static const std::string& Project_FTP_Account();
  static const std::string& Project_FTP_Password();
  static const std::string& Project_FTP_Address();
  static const std::string& FacebookId();
  static const std::string& FacebookName();
  static const CipherBytes& Project_EnCrypt_Key();
  static const CipherBytes& Project_EnCrypt_IV();
  static int LuaScriptTransfers();

  static void SetBundleId(std::string value);
  static void SetFtpAccount(std::string value);
  static void SetFtpPassword(std::string value);
  static void SetFtpAddress(std::string value);
  static void SetFacebookId(std::string value);
  static void SetFacebookName(std::string value);
  // 1 to kMaxLuaScriptTransfers; throws std::invalid_argument otherwise.
  static void SetLuaScriptTransfers(int count);
  // The key and IV are given as texts of exactly 16 bytes (UTF-8); throws
  // std::invalid_argument otherwise (without repeating the secret).
  static void SetEnCryptKey(std::string_view text);
  static void SetEnCryptIV(std::string_view text);
  static CipherBytes CipherBytesOf(std::string_view text, std::string_view what);

  // Back to the defaults (tests).
  static void ResetSettings();
};

}  // namespace qz
