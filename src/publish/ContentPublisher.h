#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qz {

// Turns a content folder into the update server's tree below OUT/vud/:
//
//   CONTENT/Lua/...              scripts, listed in LuaScripts.dat as "Lua/..."
//   CONTENT/data/LIST/...        the files of the data list "LIST.dat"
//   CONTENT/pictures/LIST/...    the files of the picture list "LIST.dat", served as LZ4 streams
//   CONTENT/picpacks/LIST/ETCJmg|ETCPmg/PACK/
//                                pictures built into the picture pack ETCJmg/PACK.jmg or
//                                ETCPmg/PACK.pmg of that list (PicturePackBuilder)
//   CONTENT/bundles/, packages/  engine asset bundles and resource packages (see BundlePublisher)
//
// gives
//
//   vud/ResourcePath_ANDROID.dat      the app version's entry set to the resource version
//   vud/APP_DownloadPath.dat          download addresses per platform
//   vud/V/LuaScripts/LuaScripts.dat   "path|MD5" per script, and the scripts
//   vud/V/ResourcesPacked/LIST.dat    "path|MD5|size" per data file, and the files;
//                                     "path|MD5|size|lz4 size" per picture file, and path.lz4
//   vud/V/Android/...                 the bundles, packages and their lists
//
// Lists are sorted by path. Files below V/LuaScripts, V/ResourcesPacked and
// the bundle folders of V/Android that the content no longer produces are
// removed; other files of V/ are kept.
//
// Publishing is atomic. The whole content is read and checked first (names,
// top-level folders, bundles, the listings' JSON); then the new V/ is built
// beside the old one (unchanged files are hard links to the old ones, so they
// are not rewritten) and swapped in with one rename; the listings are written
// last, each under a temporary name. A publish that fails at any point leaves
// the served tree as it was, and publishing unchanged content changes nothing.
class ContentPublisher {
 public:
  struct Options {
    std::filesystem::path content;
    std::filesystem::path out;
    std::string resourceVersion;
    std::string appVersion;  // default: the application's version key
    std::vector<std::pair<std::string, std::string>> downloadUrls;  // platform, address
  };

  // What changed, as paths below OUT/vud/.
  struct Summary {
    std::vector<std::string> added, changed, removed;
    std::vector<std::string> warnings;  // e.g. a missing entry script
  };

  explicit ContentPublisher(Options options);

  // Throws std::runtime_error naming the file or name that cannot be
  // published, or the path that could not be written.
  Summary Publish();

  // The top-level folders a content folder may have.
  static const std::vector<std::string>& KnownFolders();

 private:
  void CheckFolders();
  void PlanScripts();
  void PlanDataLists();
  void PlanPictureLists();
  void PlanBundles();
  void PlanListings();
  void WriteVersionFolder();
  void WriteListings();

  // Plans bytes for OUT/vud/V/relative.
  void Put(const std::string& relative, const std::string& bytes);
  // The server path of one produced file; a second producer of it is an error.
  void Claim(const std::string& relative, const std::filesystem::path& source);
  // Likewise for the path below the client's persistent data folder.
  void ClaimOnDevice(const std::string& devicePath, const std::filesystem::path& source);

  Options options_;
  std::filesystem::path vud_;
  std::string versionFolder_;  // "V/"
  std::map<std::string, std::string> versionFiles_;  // below V/: bytes
  std::map<std::string, std::string> listings_;      // below vud/: bytes
  std::map<std::string, std::filesystem::path> produced_;
  std::map<std::string, std::filesystem::path> onDevice_;
  Summary summary_;
};

}  // namespace qz
