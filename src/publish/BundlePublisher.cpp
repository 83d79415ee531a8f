/*
 * Turns the bundle and package folders of a content folder into an in-memory list of server files;
 * the only thing it writes itself is a temporary file for each package. Build first reads the
 * bundle folders into bundles_, then checks dependencies over the finished map, and only then
 * derives files and lists from it. Since lists, single bundles and package members come from the
 * same map entries, a bundle's crc and size agree wherever it is listed. Sorted names and the
 * ordered map keep the result independent of directory order.
 */
#include "publish/BundlePublisher.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <utility>

#include "compression/ByteSink.h"
#include "compression/LZ4StreamWriter.h"
#include "compression/ZSourceData.h"
#include "compression/ZlibFilesPack.h"
#include "download/RMSGlobal.h"
#include "engine/AssetBundleFile.h"
#include "engine/WholeFile.h"
#include "textures/formats/AtlasDescription.h"
#include "engine/Hash.h"
#include "engine/SafePath.h"
#include "publish/AssetCheck.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

const std::string& kResourcesFolder = RMSGlobal::RESOURCES_SERVER_PATH;
const std::string& kBasePackageFolder = RMSGlobal::BASEPACKAGE_SERVER_PATH;
const std::string& kPatchDataFolder = RMSGlobal::PATCHDATA_SERVER_PATH;
const std::string& kResourceList = RMSGlobal::RESOURCES_LIST_FILE;
const std::string& kBasePackageList = RMSGlobal::BASEPACKAGE_LIST_FILE;
const std::string& kPatchDataList = RMSGlobal::PATCHDATA_LIST_FILE;
// A package member of this name is unpacked as the client's "ResourceList.dat".
const std::string& kPackIndexMember = RMSGlobal::RESOURCES_LIST_FILENAME;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::error_code error;
  auto bytes = engine::WholeFile::TryRead(path, engine::WholeFile::kNoLimit, error);
  if (!bytes) throw std::runtime_error("cannot read " + path.string());
  return std::move(*bytes);
}

std::string AsText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Lz4StreamOf(const std::vector<std::uint8_t>& bytes) {
  MemorySink sink;
  LZ4StreamWriter writer(sink);
  writer.Write(bytes);
  // The sink is read only after Flush, so that data the writer may still hold back reaches it.
  writer.Flush();
  return std::string(sink.bytes().begin(), sink.bytes().end());
}

std::int64_t Crc32Of(std::span<const std::uint8_t> bytes) { return engine::Hash::CRC32(bytes); }

// Bundle and package names become file names in the client's data folder
// and in server addresses.
void CheckName(const std::string& name, const fs::path& source) {
  // The name is tested with the package extension on, as it will be used in a path. The index
  // member's name is reserved because a bundle of that name would clash with the list inside its
  // package. The name must not be empty, since front() and back() are read; names taken from a
  // directory listing never are.
  if (!engine::SafePath::IsSafeRelative(name + RMSGlobal::ZFP_FORMAT) || name == kPackIndexMember ||
      name.find_first_of("|\r\n") != std::string::npos || name.front() == ' ' || name.back() == ' ') {
    throw std::runtime_error("cannot publish " + source.string() + ": \"" + name +
                             "\" cannot be a bundle or package name");
  }
}

// The regular files below folder, as sorted "/"-separated relative paths.
std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  // With the default options the iterator does not enter symbolic links to folders.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).generic_string());
  }
  // Directory order is unspecified. The order fixed here is the order in which assets go into the
  // bundle, so the bundle's bytes depend on it.
  std::sort(files.begin(), files.end());
  return files;
}

// The folders directly below folder, sorted; a file there must be the
// settings "NAME.json" of a folder NAME beside it, if settings are allowed.
std::vector<std::string> FoldersBelow(const fs::path& folder, bool settingsAllowed) {
  std::vector<std::string> folders;
  // A missing folder means that the content has none of these, which is no error.
  if (!fs::is_directory(folder)) return folders;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_directory()) folders.push_back(entry.path().filename().string());
    else files.push_back(entry.path());
  }
  for (const auto& file : files) {
    // With settings allowed, a.json passes when the folder a exists, while a.txt, or b.json
    // without a folder b, stops the publish. Hidden files are held to the same rule.
    if (!settingsAllowed || file.extension() != ".json" || !fs::is_directory(file.parent_path() / file.stem())) {
      throw std::runtime_error("cannot publish " + file.string() + ": only folders" +
                               (settingsAllowed ? " and their NAME.json" : "") + " belong here");
    }
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

// The defaults stand when there is no settings file or when it leaves a member out.
struct BundleSettings {
  std::vector<std::string> dependencies;
  bool late = false;
};

// "NAME.json" beside the bundle folder NAME, when there is one.
BundleSettings ReadSettings(const fs::path& bundleFolder) {
  BundleSettings settings;
  // The suffix is appended to the whole name instead of replacing an extension, so a folder a.b
  // has its settings in a.b.json. That matches FoldersBelow, where the stem of a.b.json is a.b.
  const fs::path file = bundleFolder.string() + ".json";
  if (!fs::exists(file)) return settings;
  try {
    const auto json = nlohmann::json::parse(AsText(ReadBytes(file)));
    if (!json.is_object()) throw std::runtime_error("must hold a JSON object");
    for (const auto& [key, value] : json.items()) {
      // A value of the wrong type makes get throw, and an unknown key throws too, so a misspelt
      // "dependencies" stops the publish instead of giving a bundle without dependencies.
      if (key == "dependencies") settings.dependencies = value.get<std::vector<std::string>>();
      else if (key == "late") settings.late = value.get<bool>();
      else throw std::runtime_error("unknown member \"" + key + "\" (known: dependencies, late)");
    }
  } catch (const std::exception& failure) {
    throw std::runtime_error("cannot read the bundle settings " + file.string() + ": " + failure.what());
  }
  return settings;
}

std::string ServerListText(const BundleContainer& list) { return list.ToJsonText() + "\n"; }

// The package's bytes as the pack writer lays them out, through a temporary
// file of a fresh unique name.
std::string PackBytes(std::vector<ZSourceData>& members, const std::string& package) {
  std::string pattern = (fs::temp_directory_path() / "qzpack-package-XXXXXX").string();
  // mkstemp creates the file and writes the chosen name back into pattern, which is why pattern is
  // a mutable string. The descriptor is closed at once because the pack writer takes a path.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot pack the package " + package + ": cannot create a temporary file");
  ::close(fd);
  const fs::path temporary = pattern;
  // Removes the temporary file on return as well as on a throw. The result is read before the
  // destructor runs, and the error_code form of remove is used because an exception leaving a
  // destructor would end the program.
  struct Remover {
    fs::path path;
    ~Remover() {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  } remover{temporary};
  try {
    ZlibFilesPack::GeneratePack(temporary, members);
  } catch (const std::exception& failure) {
    throw std::runtime_error("cannot pack the package " + package + ": " + failure.what());
  }
  return AsText(ReadBytes(temporary));
}

}  // namespace

// ContentPublisher treats old files below these folders as stale unless the current build makes
// them again. A folder belongs here only if this class produces everything in it.
const std::vector<std::string>& BundlePublisher::OwnedFolders() {
  static const std::vector<std::string> folders = {kResourcesFolder, kBasePackageFolder, kPatchDataFolder};
  return folders;
}

BundlePublisher::BundlePublisher(fs::path content, std::string resourceVersion)
    : content_(std::move(content)), version_(std::move(resourceVersion)) {}

std::vector<BundlePublisher::File> BundlePublisher::Build() {
  // Without this a second Build would find its own bundles from the first and throw them out as
  // duplicates.
  bundles_.clear();
  packages_.clear();
  CollectBundles(content_ / "bundles", "");
  for (const auto& package : FoldersBelow(content_ / "packages", false)) {
    CheckName(package, content_ / "packages" / package);
    packages_.push_back(package);
    CollectBundles(content_ / "packages" / package, package);
  }
  // This has to wait until all folders are collected, because a bundle may depend on one from a
  // package read later.
  CheckDependencies();
  std::vector<File> files;
  AddBundleFiles(files);
  AddPackageFiles(files);
  return files;
}

void BundlePublisher::CollectBundles(const fs::path& folder, const std::string& package) {
  for (const auto& name : FoldersBelow(folder, true)) AddBundle(folder / name, name, package);
}

void BundlePublisher::AddBundle(const fs::path& folder, const std::string& name, const std::string& package) {
  CheckName(name, folder);
  // Names are unique across all packages, not just within one, because each bundle is also
  // published on its own under its bare name in the resources folder.
  if (auto existing = bundles_.find(name); existing != bundles_.end()) {
    throw std::runtime_error("both " + existing->second.source.string() + " and " + folder.string() +
                             " would publish the bundle " + name);
  }
  const BundleSettings settings = ReadSettings(folder);
  std::vector<engine::AssetBundleFile::Input> inputs;
  std::vector<std::string> assetNames;
  for (const auto& asset : FilesBelow(folder)) {
    const engine::AssetKind kind = engine::AssetBundleFile::KindOfFileName(asset);
    std::vector<std::uint8_t> bytes = ReadBytes(folder / asset);
    // The check sees the bytes as they are on disk, before the atlas conversion below, so a
    // failure can name the source file.
    AssetCheck::Check(folder / asset, kind, bytes);
    inputs.push_back({asset, kind, std::move(bytes)});
    assetNames.push_back(asset);
  }
  Bundle bundle;
  try {
    AtlasDescription::ConvertBundleAssets(inputs);
    // The conversion may change the inputs, so the names are gathered again from what is really
    // written. The bundle's info would otherwise list assets that the bundle file does not hold.
    assetNames.clear();
    for (const auto& input : inputs) assetNames.push_back(input.name);
    bundle.file = engine::AssetBundleFile::Write(name, settings.dependencies, inputs);
  } catch (const std::exception& failure) {
    throw std::runtime_error("cannot build the bundle " + folder.string() + ": " + failure.what());
  }
  const std::string path = fs::relative(folder, content_).generic_string();
  // The info below needs both forms: with a bundle file of 1000 bytes and a stream of 400, it
  // records the crc of the 1000 bytes and the size 400.
  bundle.stream = Lz4StreamOf(bundle.file);
  bundle.info = BundleInfo(name, path, Crc32Of(bundle.file), static_cast<std::int64_t>(bundle.stream.size()),
                           settings.late, assetNames, settings.dependencies);
  bundle.source = folder;
  bundle.package = package;
  // The entry goes in last, so a throw further up leaves no half-built bundle in the map.
  bundles_.emplace(name, std::move(bundle));
}

void BundlePublisher::CheckDependencies() const {
  for (const auto& [name, bundle] : bundles_) {
    for (const auto& dependency : bundle.info.dependencies) {
      // A dependency may cross packages, since the map holds the bundles of all of them, but a
      // bundle may not name itself.
      if (dependency == name || !bundles_.count(dependency)) {
        throw std::runtime_error("the bundle " + bundle.source.string() + " depends on \"" + dependency +
                                 "\", which is no other bundle of the content");
      }
    }
  }
}

void BundlePublisher::AddBundleFiles(std::vector<File>& files) const {
  if (bundles_.empty()) return;
  for (const auto& [name, bundle] : bundles_) {
    // Two device names are claimed for each bundle. The second has the package extension, which a
    // package claims as well, so a bundle x and a package x clash when the caller records the
    // claims.
    files.push_back({kResourcesFolder + name + RMSGlobal::RESOURCES_EXTENSION,
                     bundle.stream,
                     bundle.source,
                     {name + RMSGlobal::RESOURCES_EXTENSION, name + RMSGlobal::ZFP_FORMAT}});
  }
  files.push_back({kResourcesFolder + kResourceList, ServerListText(ListOf("")), content_, {kResourceList}});
}

void BundlePublisher::AddPackageFiles(std::vector<File>& files) const {
  if (packages_.empty()) return;
  BundleContainer packageList;
  packageList.version = version_;
  for (const auto& package : packages_) {
    BundleInfo info;
    // BuildPackage fills info as a second result, so it must run before info is added to the list.
    files.push_back(BuildPackage(package, info));
    packageList.AddAssetsInfo(package, info);
  }
  // The text is published at two server paths, but only the first entry carries a device path. A
  // second claim on the same device path would make the caller throw.
  const std::string listText = ServerListText(packageList);
  files.push_back({kBasePackageFolder + kBasePackageList, listText, content_ / "packages", {kBasePackageList}});
  // The client keeps either list in its "BasePackageList.dat" and always
  // fetches packages from the base package folder.
  files.push_back({kPatchDataFolder + kPatchDataList, listText, content_ / "packages", {}});
}

// Packs the uncompressed bundle files, not their LZ4 streams, in name order and puts the package's
// own list last. A package folder without bundles still gives a package that holds only the list.
BundlePublisher::File BundlePublisher::BuildPackage(const std::string& package, BundleInfo& info) const {
  std::vector<ZSourceData> members;
  std::vector<std::string> memberNames;
  for (const auto& [name, bundle] : bundles_) {
    if (bundle.package != package) continue;
    members.push_back({name, bundle.file, {}});
    memberNames.push_back(name);
  }
  const std::string index = ServerListText(ListOf(package));
  members.push_back({kPackIndexMember, std::vector<std::uint8_t>(index.begin(), index.end()), {}});
  std::string bytes = PackBytes(members, package);
  // This pointer is only good until the return statement moves bytes out, so the crc and size have
  // to be taken before that.
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  info = BundleInfo(package, "packages/" + package, Crc32Of(std::span(data, bytes.size())),
                    static_cast<std::int64_t>(bytes.size()), false, memberNames, {});
  return {kBasePackageFolder + package + RMSGlobal::ZFP_FORMAT, std::move(bytes), content_ / "packages" / package,
          {package + RMSGlobal::ZFP_FORMAT}};
}

// All bundles for an empty package name, else those the package carries.
BundleContainer BundlePublisher::ListOf(const std::string& package) const {
  BundleContainer list;
  list.version = version_;
  for (const auto& [name, bundle] : bundles_) {
    if (!package.empty() && bundle.package != package) continue;
    list.AddAssetsInfo(name, bundle.info);
  }
  return list;
}

}  // namespace qz
