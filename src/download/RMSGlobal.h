#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "download/ProjectSetting.h"

namespace qz {

// Names of the update server's files and folders, the local resource folders
// and the packaging tools' folders, plus checksum and zlib file utilities.
// Every downloader and the resource manager take their names from here.
class RMSGlobal {
 public:
  enum class PackageKind { All = 0, ResourcesBuild = 1, RecourcesLate = 2 };

  // Shared by the running client and the update server.
  static inline const std::string& PROJECT_NAME = ProjectSetting::ProjectName;
  static inline const std::string APP_DOWNLOAD_PATH_FILENAME = "APP_DownloadPath.dat";
  static inline const std::string RESOURCES_PATH_FILENAME = "ResourcePath_ANDROID.dat";
  static inline const std::string DATA_COMPARE_FILENAME = "DataCompare_ANDROID.dat";
  static inline const std::string PLATFORM_TEXT = "Android";
  static inline const std::string BUNDLE_NAME = "AssetsBundles_ANDROID";
  static inline const std::string FTP_DATA_DIR = "Data//";
  static inline const std::string RESOURCES_LIST_FILENAME = "ResourceList";
  static inline const std::string RESOURCES_EXTENSION = ".unity3d";
  static inline const std::string RESOURCES_PACKED_PATH = "ResourcesPacked/";
  static inline const std::string RESOURCES_PATH_FOLDERNAME = "Resources";
  static inline const std::string BYTES_FORMAT = ".bytes";
  static inline const std::string TXT_FORMAT = ".txt";
  static inline const std::string DAT_FORMAT = ".dat";
  static inline const std::string ZFP_FORMAT = ".zfp";
  static inline const std::string PATCHDATA_FOLDERNAME = "PatchData";
  static inline const std::string PATCHDATA_PATH = "PatchData/";
  static inline const std::string PATCHDATA_LIST_FILENAME = "PatchDataList";
  static inline const std::string BASEPACKAGE_FOLDERNAME = "BasePackage";
  static inline const std::string BASEPACKAGE_PATH = "BasePackage/";
  static inline const std::string BASEPACKAGE_LIST_FILENAME = "BasePackageList";
  static constexpr int ONE_MEGABYTES_TO_BYTES = 1048576;
  static constexpr int MEGABYTES = 10;
  static constexpr int SWITCH_DOWNLOAD_NEWEST_BASEPACKAGE_COUNT_LIMIT = 99999;
  static constexpr int SWITCH_DOWNLOAD_NEWEST_BASEPACKAGE_SIZE_LIMIT = 73400320;
  static inline const std::string SLASH_MARK = "\\";

  // The update server's folders below a resource version and the bundle
  // lists' file names, built from the names above.
  static inline const std::string LUA_SCRIPTS_PATH = "LuaScripts/";
  static inline const std::string PLATFORM_PATH = PLATFORM_TEXT + "/";
  static inline const std::string RESOURCES_SERVER_PATH = PLATFORM_PATH + RESOURCES_PATH_FOLDERNAME + "/";
  static inline const std::string PATCHDATA_SERVER_PATH = PLATFORM_PATH + PATCHDATA_PATH;
  static inline const std::string BASEPACKAGE_SERVER_PATH = PLATFORM_PATH + BASEPACKAGE_PATH;
  static inline const std::string RESOURCES_LIST_FILE = RESOURCES_LIST_FILENAME + DAT_FORMAT;
  static inline const std::string PATCHDATA_LIST_FILE = PATCHDATA_LIST_FILENAME + DAT_FORMAT;
  static inline const std::string BASEPACKAGE_LIST_FILE = BASEPACKAGE_LIST_FILENAME + DAT_FORMAT;

  // Current resource version and its folder, set by the resource manager.
  static inline std::string RESOURCES_VERSION;
  static inline std::string RESOURCES_VERSION_PATH;

  // Folders and files of the packaging tools; the client does not read them.
  static inline const std::string& TEST_PROJECT_NAME = ProjectSetting::TestProjectName;
  static inline const std::string& PROJECT_MAIN_SCENE = ProjectSetting::Project_MainScene;
  static inline const std::string& PROJECT_EMPTY_SCENE = ProjectSetting::Project_EmptyScene;
  static inline const std::string RESOURCES_BUILD_PATH = "Assets/ResourcesBuild/";
  static inline const std::string RESOURCES_LATE_PATH = "Assets/RecourcesLate/";
  static inline const std::string ASSETBUNDLE_TEMP_PATH = "Z_AssetsBundleTemp/";
  static inline const std::string RESOURCES_PATH_TEMP = "Z_ResourcesTemp/";
  static inline const std::string SAVE_BUNBLE_PATH = "Z_AssetsBundleData/";
  static inline const std::string SAVE_BUNBLE_PATH_DATA = "Z_AssetsBundleData/Data/";
  static inline const std::string RMSDATA_SAVE = "Z_AssetsBundleData/Txt/";
  static inline const std::string ASSETS_PATH = "Assets/";
  static inline const std::string BUNDLE_PATH = "Assets/StreamingAssets/AssetsBundles_ANDROID/";
  static inline const std::string RESOURCES_DIR = "Assets/Resources";
  static inline const std::string RESOURCES_PATH = "Assets/Resources/";
  static inline const std::string ALL_BYTES_FORMAT = "*.bytes";
  static inline const std::string ALL_TXT_FORMAT = "*.txt";
  static inline const std::string ALL_DAT_FORMAT = "*.dat";
  static inline const std::string ALL_UNITY3D_FORMAT = "*.unity3d";
  static inline const std::string ALL_ZFP_FORMA = "*.zfp";
  static inline const std::string PATCHDATA_BACKUP = "Z_PatchDataBackup/";
  static inline const std::string PATCHDATA_LIST_PATH = "Z_PatchData/Txt/";
  static inline const std::string SAVE_BASEPACKAGE_BUNBLE_PATH = "Z_BasePackageData/";
  static inline const std::string SAVE_BASEPACKAGE_BUNBLE_PATH_DATA = "Z_BasePackageData/Data/";
  static inline const std::string SAVE_BASEPACKAGE_BUNBLE_PATH_INFO = "Z_BasePackageData/Info/";
  static inline const std::string SAVE_BASEPACKAGE_BUNBLE_PATH_DETAIL_LOG = "Z_BasePackageData/DetailLog/";
  static inline const std::string BASEPACKAGE_RMSDATA_SAVE = "Z_BasePackageData/Txt/";
  static inline const std::string DATA_COMPARE_PATH = "Z_DataCompare/";
  static inline const std::string DIFFERENCE_ALL_INFO = "Difference_AllInfo";
  static inline const std::string DIFFERENCE_FILES = "Difference_Files";
  static inline const std::string DIFFERENCE_SIZE = "Difference_Size";
  static inline const std::string DIFFERENCE_CRC = "Difference_CRC";
  static inline const std::string DIFFERENCE_BASEPACKAGE_LOG_FOLDERNAME = "Difference_BasePackageLog";
  static inline const std::string DIFFERENCE_RESOURES_LOG_FOLDERNAME = "Difference_ResourcesLog";
  static inline const std::string LOG_PRODUCE_DIR = "LogProduce";

  // Base address of every update-server file, ending in "/vud/" (a setting).
  // Throws std::runtime_error when no address has been set.
  static const std::string& HTTP_PATH();
  static void SetHttpPath(std::string baseAddress);

  // "Product_{RESOURCES_VERSION}".
  static std::string BASEPACKAGE_PRODUCT_FOLDERNAME();
  // The product folder followed by "/Android/Resources//".
  static std::string BASEPACKAGE_FTP_RES_LOCATION();

  // MD5 of the file, each digest byte in upper-case hex without a leading
  // zero (0x0A is "A"), 16 to 32 characters. Throws when the file is unreadable.
  static std::string GetFileMD5(const std::filesystem::path& filePath);
  // CRC-32 of the file's bytes. Throws when the file is unreadable.
  static std::int64_t GetFileCRC(const std::filesystem::path& filePath);
  // Decimal text of num, padded on the left with "0" to totalwidth characters.
  static std::string PadLeftZero(int num, std::uint8_t totalwidth);
  // Moves every file of folder rawPath that matches the wildcard pattern
  // rawExtension ("*.txt") to the same name with the extension renameExtension.
  static void FileExtensionReName(const std::string& rawPath, const std::string& rawExtension,
                                  const std::string& renameExtension);
  // zlib (RFC 1950, level 9) compression of a file and its reverse. Failing to
  // open either file throws; a failure while copying is logged.
  static void CompressFile(const std::filesystem::path& inFile, const std::filesystem::path& outFile);
  static void DecompressFile(const std::filesystem::path& inFile, const std::filesystem::path& outFile);
};

}  // namespace qz
