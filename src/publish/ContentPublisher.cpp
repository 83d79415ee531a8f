#include "publish/ContentPublisher.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>

#include "compression/ByteSink.h"
#include "compression/LZ4StreamWriter.h"
#include "publish/BundlePublisher.h"
#include "download/ProjectSetting.h"
#include "download/RMSGlobal.h"
#include "engine/Hash.h"
#include "engine/SafePath.h"
#include "textures/formats/PicturePackBuilder.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const std::string kLuaScriptsFolder = "LuaScripts/";
const std::string kScriptList = "LuaScripts.dat";
const std::string kPackedFolder = "ResourcesPacked/";

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Md5Text(const std::string& bytes) { return engine::Hash::ToHex(engine::Hash::MD5(bytes), true); }

// Sizes in the lists are 32-bit signed.
std::string SizeField(std::size_t size, const fs::path& source) {
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::runtime_error(source.string() + " is larger than a list can describe (2 GiB)");
  }
  return std::to_string(size);
}

// A list path goes into "|"-separated lines and server addresses as it is,
// while the client trims blanks from the local path built from it.
void CheckListPath(const std::string& path, const fs::path& source) {
  bool bad = path.find_first_of("|\r\n\\") != std::string::npos || path.front() == ' ' || path.back() == ' ' ||
             !engine::SafePath::IsSafeRelative(path);
  if (bad) {
    throw std::runtime_error("cannot publish " + source.string() +
                             ": its path must not contain | \\ or line breaks, nor start or end with a blank");
  }
}

// The regular files below folder, as sorted "/"-separated relative paths.
std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The list folders directly below folder, sorted by name.
std::vector<std::string> ListsBelow(const fs::path& folder) {
  std::vector<std::string> lists;
  if (!fs::is_directory(folder)) return lists;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_directory()) lists.push_back(entry.path().filename().string());
  }
  std::sort(lists.begin(), lists.end());
  return lists;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

std::string Lz4StreamOf(const std::string& bytes) {
  MemorySink sink;
  LZ4StreamWriter writer(sink);
  writer.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  writer.Flush();
  return std::string(sink.bytes().begin(), sink.bytes().end());
}

// The listing's JSON array, or an empty one when the file does not exist yet.
Json ReadListing(const fs::path& path) {
  if (!fs::exists(path)) return Json::array();
  Json listing;
  try {
    listing = Json::parse(ReadBytes(path));
  } catch (const Json::parse_error&) {
    throw std::runtime_error(path.string() + " is not valid JSON");
  }
  if (!listing.is_array()) throw std::runtime_error(path.string() + " must hold a JSON array");
  return listing;
}

// Sets the member value of the element whose member key equals keyValue, or appends one.
void SetEntry(Json& listing, const std::string& key, const std::string& keyValue, const std::string& member,
              const std::string& value) {
  for (auto& entry : listing) {
    if (entry.is_object() && entry.value(key, "") == keyValue) {
      entry[member] = value;
      return;
    }
  }
  listing.push_back(Json{{key, keyValue}, {member, value}});
}

}  // namespace

ContentPublisher::ContentPublisher(Options options) : options_(std::move(options)), vud_(options_.out / "vud") {
  if (options_.appVersion.empty()) options_.appVersion = ProjectSetting::BundleVersion;
  const std::string& version = options_.resourceVersion;
  if (!engine::SafePath::IsSafeRelative(version) || version.find('/') != std::string::npos || version == ".") {
    throw std::runtime_error("resource version \"" + version + "\" cannot be a folder name");
  }
  if (!fs::is_directory(options_.content)) {
    throw std::runtime_error("content folder " + options_.content.string() + " does not exist");
  }
  versionFolder_ = version + "/";
}

ContentPublisher::Summary ContentPublisher::Publish() {
  summary_ = {};
  produced_.clear();
  onDevice_.clear();
  PublishScripts();
  PublishDataLists();
  PublishPictureLists();
  PublishBundles();
  RemoveLeftovers(vud_ / versionFolder_ / kLuaScriptsFolder);
  RemoveLeftovers(vud_ / versionFolder_ / kPackedFolder);
  for (const auto& folder : BundlePublisher::OwnedFolders()) RemoveLeftovers(vud_ / versionFolder_ / folder);
  PublishResourcePath();
  PublishDownloadPaths();
  for (auto* paths : {&summary_.added, &summary_.changed, &summary_.removed}) std::sort(paths->begin(), paths->end());
  return summary_;
}

void ContentPublisher::PublishScripts() {
  const fs::path scripts = options_.content / "Lua";
  std::vector<std::string> lines;
  for (const auto& relative : FilesBelow(scripts)) {
    std::string path = "Lua/" + relative;
    CheckListPath(path, scripts / relative);
    std::string bytes = ReadBytes(scripts / relative);
    lines.push_back(path + "|" + Md5Text(bytes));
    Claim(versionFolder_ + kLuaScriptsFolder + path, scripts / relative);
    ClaimOnDevice(path, scripts / relative);
    Put(versionFolder_ + kLuaScriptsFolder + path, bytes);
  }
  Claim(versionFolder_ + kLuaScriptsFolder + kScriptList, scripts);
  Put(versionFolder_ + kLuaScriptsFolder + kScriptList, JoinLines(lines));
}

void ContentPublisher::PublishDataLists() {
  const fs::path lists = options_.content / "data";
  for (const auto& list : ListsBelow(lists)) {
    std::vector<std::string> lines;
    for (const auto& path : FilesBelow(lists / list)) {
      const fs::path source = lists / list / path;
      CheckListPath(path, source);
      std::string bytes = ReadBytes(source);
      lines.push_back(path + "|" + Md5Text(bytes) + "|" + SizeField(bytes.size(), source));
      Claim(versionFolder_ + kPackedFolder + path, source);
      ClaimOnDevice(path, source);
      Put(versionFolder_ + kPackedFolder + path, bytes);
    }
    Claim(versionFolder_ + kPackedFolder + list + RMSGlobal::DAT_FORMAT, lists / list);
    Put(versionFolder_ + kPackedFolder + list + RMSGlobal::DAT_FORMAT, JoinLines(lines));
  }
}

void ContentPublisher::PublishPictureLists() {
  struct PictureFile {
    std::string path;  // below the device's data folder
    std::string bytes;
    fs::path source;
  };
  const fs::path lists = options_.content / "pictures";
  std::map<std::string, std::vector<PictureFile>> files;
  std::map<std::string, fs::path> listSources;
  for (const auto& list : ListsBelow(lists)) {
    listSources.emplace(list, lists / list);
    for (const auto& path : FilesBelow(lists / list))
      files[list].push_back({path, ReadBytes(lists / list / path), lists / list / path});
  }
  // Picture packs built from picpacks/<LIST>/<ETCJmg|ETCPmg>/<PACK>/ travel the same road.
  for (auto& pack : PicturePackBuilder::BuildContentPacks(options_.content / "picpacks")) {
    listSources.emplace(pack.list, options_.content / "picpacks" / pack.list);
    files[pack.list].push_back({pack.path, std::string(pack.bytes.begin(), pack.bytes.end()), pack.source});
  }
  for (auto& [list, entries] : files) {
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    std::vector<std::string> lines;
    for (const auto& file : entries) {
      CheckListPath(file.path, file.source);
      std::string stream = Lz4StreamOf(file.bytes);
      lines.push_back(file.path + "|" + Md5Text(file.bytes) + "|" + SizeField(file.bytes.size(), file.source) + "|" +
                      SizeField(stream.size(), file.source));
      Claim(versionFolder_ + kPackedFolder + file.path + ".lz4", file.source);
      ClaimOnDevice(file.path, file.source);
      Put(versionFolder_ + kPackedFolder + file.path + ".lz4", stream);
    }
    const fs::path& source = listSources.at(list);
    Claim(versionFolder_ + kPackedFolder + list + RMSGlobal::DAT_FORMAT, source);
    ClaimOnDevice(list + RMSGlobal::DAT_FORMAT, source);  // the list's record of decompressed files
    Put(versionFolder_ + kPackedFolder + list + RMSGlobal::DAT_FORMAT, JoinLines(lines));
  }
}

void ContentPublisher::PublishBundles() {
  const auto files = BundlePublisher(options_.content, options_.resourceVersion).Build();
  // Every place is claimed before anything is written, so that a refused
  // name leaves no half-published set of bundles.
  for (const auto& file : files) {
    Claim(versionFolder_ + file.serverPath, file.source);
    for (const auto& devicePath : file.devicePaths) ClaimOnDevice(devicePath, file.source);
  }
  for (const auto& file : files) Put(versionFolder_ + file.serverPath, file.bytes);
}

void ContentPublisher::PublishResourcePath() {
  const std::string name = RMSGlobal::RESOURCES_PATH_FILENAME;
  Json listing = ReadListing(vud_ / name);
  SetEntry(listing, "ExeVer", options_.appVersion, "DataVer", options_.resourceVersion);
  Put(name, listing.dump(2) + "\n");
}

void ContentPublisher::PublishDownloadPaths() {
  const std::string name = RMSGlobal::APP_DOWNLOAD_PATH_FILENAME;
  Json listing = ReadListing(vud_ / name);
  for (const auto& [platform, url] : options_.downloadUrls) SetEntry(listing, "Platform", platform, "Url", url);
  Put(name, listing.dump(2) + "\n");
}

void ContentPublisher::Claim(const std::string& relative, const fs::path& source) {
  auto [existing, inserted] = produced_.emplace(relative, source);
  if (!inserted) {
    throw std::runtime_error("both " + existing->second.string() + " and " + source.string() + " would publish " +
                             relative);
  }
}

void ContentPublisher::ClaimOnDevice(const std::string& devicePath, const fs::path& source) {
  auto [existing, inserted] = onDevice_.emplace(devicePath, source);
  if (!inserted) {
    throw std::runtime_error("both " + existing->second.string() + " and " + source.string() +
                             " would be stored on the device as " + devicePath);
  }
}

void ContentPublisher::Put(const std::string& relative, const std::string& bytes) {
  const fs::path target = vud_ / relative;
  bool exists = fs::exists(target);
  if (exists && fs::is_regular_file(target) && fs::file_size(target) == bytes.size() && ReadBytes(target) == bytes) {
    return;
  }
  fs::create_directories(target.parent_path());
  FileSink sink(target);
  sink.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  sink.Commit();
  (exists ? summary_.changed : summary_.added).push_back(relative);
}

void ContentPublisher::RemoveLeftovers(const fs::path& ownedFolder) {
  if (!fs::is_directory(ownedFolder)) return;
  std::vector<fs::path> files, folders;
  for (const auto& entry : fs::recursive_directory_iterator(ownedFolder)) {
    if (entry.is_directory()) folders.push_back(entry.path());
    else files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::string relative = fs::relative(file, vud_).generic_string();
    if (produced_.count(relative)) continue;
    fs::remove(file);
    summary_.removed.push_back(relative);
  }
  // Deepest first, so that emptied parents go too.
  std::sort(folders.rbegin(), folders.rend());
  for (const auto& folder : folders)
    if (fs::is_empty(folder)) fs::remove(folder);
}

}  // namespace qz
