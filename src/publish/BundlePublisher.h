#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "download/BundleContainer.h"
#include "download/BundleInfo.h"

namespace qz {

// Builds the engine asset bundles and resource packages of a content folder
// and the bundle lists that describe them:
//
//   CONTENT/bundles/NAME/...          the assets of the bundle NAME
//   CONTENT/bundles/NAME.json         optional: {"dependencies": [...], "late": false}
//   CONTENT/packages/PACK/NAME/...    a bundle carried by the package PACK
//   CONTENT/packages/PACK/NAME.json   optional, as above
//
// gives, below the version folder V/,
//
//   Android/Resources/NAME.unity3d            each bundle (of both kinds) as one LZ4 stream
//   Android/Resources/ResourceList.dat        the list of all bundles
//   Android/BasePackage/PACK.zfp              each package: its bundles and their list
//                                             as the member "ResourceList"
//   Android/BasePackage/BasePackageList.dat   the list of the packages
//   Android/PatchData/PatchDataList.dat       the same list
//
// A bundle's crc is the CRC-32 of its bundle file, its size the size of what
// the client downloads (the LZ4 stream); a package's crc and size are those
// of its ".zfp" file. Lists are only written when the content has bundles,
// respectively packages. Building twice from the same content gives the same
// bytes.
class BundlePublisher {
 public:
  // One file to publish.
  struct File {
    std::string serverPath;                // below V/
    std::string bytes;
    std::filesystem::path source;          // what it was made from, for error messages
    std::vector<std::string> devicePaths;  // where the client stores what it makes of it
  };

  // The folders below V/ whose files all come from here.
  static const std::vector<std::string>& OwnedFolders();

  BundlePublisher(std::filesystem::path content, std::string resourceVersion);

  // Throws std::runtime_error naming the folder or file that cannot be published.
  std::vector<File> Build();

 private:
  struct Bundle {
    BundleInfo info;
    std::vector<std::uint8_t> file;  // the bundle file as the client stores it
    std::string stream;              // its LZ4 stream, as the server holds it
    std::filesystem::path source;
    std::string package;             // empty for a bundle of its own
  };

  void CollectBundles(const std::filesystem::path& folder, const std::string& package);
  void AddBundle(const std::filesystem::path& folder, const std::string& name, const std::string& package);
  void CheckDependencies() const;
  void AddBundleFiles(std::vector<File>& files) const;
  void AddPackageFiles(std::vector<File>& files) const;
  File BuildPackage(const std::string& package, BundleInfo& info) const;
  BundleContainer ListOf(const std::string& package) const;

  std::filesystem::path content_;
  std::string version_;
  std::map<std::string, Bundle> bundles_;  // by name
  std::vector<std::string> packages_;      // sorted
};

}  // namespace qz
