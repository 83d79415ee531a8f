/*
 * Plans a whole version folder in memory, compares it with the one on disk and writes only what
 * differs. The Plan methods read and check the content and fill versionFiles_ by server path,
 * while produced_ and onDevice_ remember which source claimed each server and device path, so that
 * clashes throw during planning. Listings are planned in the same phase but written last, because
 * they point clients to the version folder. Publish fixes this order, and a failure while planning
 * leaves what is already published as it was.
 */
#include "publish/ContentPublisher.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "compression/ByteSink.h"
#include "compression/LZ4StreamWriter.h"
#include "engine/WholeFile.h"
#include "publish/BundlePublisher.h"
#include "publish/StagedFolder.h"
#include "download/ProjectSetting.h"
#include "download/RMSGlobal.h"
#include "engine/Hash.h"
#include "engine/SafePath.h"
#include "textures/formats/PicturePackBuilder.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const std::string& kLuaScriptsFolder = RMSGlobal::LUA_SCRIPTS_PATH;
const std::string kScriptList = "LuaScripts.dat";
const std::string& kPackedFolder = RMSGlobal::RESOURCES_PACKED_PATH;

std::string ReadBytes(const fs::path& path) {
  std::error_code error;
  auto text = engine::WholeFile::TryReadText(path, engine::WholeFile::kNoLimit, error);
  if (!text) throw std::runtime_error("cannot read " + path.string());
  return std::move(*text);
}

std::string Md5Text(const std::string& bytes) { return engine::Hash::ToHex(engine::Hash::MD5(bytes), true); }

// Sizes in the lists are 32-bit signed.
std::string SizeField(std::size_t size, const fs::path& source) {
  // A size of 2147483647 bytes still passes; one byte more throws.
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::runtime_error(source.string() + " is larger than a list can describe (2 GiB)");
  }
  return std::to_string(size);
}

// A list path goes into "|"-separated lines and server addresses as it is,
// while the client trims blanks from the local path built from it.
void CheckListPath(const std::string& path, const fs::path& source) {
  // The path must not be empty, since front() and back() are read. Blanks are refused only at the
  // two ends: "a b.txt" passes, while " a.txt" and "a|b.txt" throw.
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
  // Each kind of content is optional, so a missing folder counts as an empty one.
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
    // Loose files beside the list folders are passed over.
    if (entry.is_directory()) lists.push_back(entry.path().filename().string());
  }
  std::sort(lists.begin(), lists.end());
  return lists;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  // The break goes before each line but the first, so "a" and "b" give "a\nb" with no break at the
  // end, and no lines give an empty text.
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
    // Only parse errors are reworded; a failed read passes through with its own message. Either
    // way a damaged listing stops the publish instead of being replaced by a new one.
    throw std::runtime_error(path.string() + " is not valid JSON");
  }
  if (!listing.is_array()) throw std::runtime_error(path.string() + " must hold a JSON array");
  return listing;
}

// Sets the member value of the element whose member key equals keyValue, or appends one.
void SetEntry(Json& listing, const std::string& key, const std::string& keyValue, const std::string& member,
              const std::string& value) {
  // Only the first match changes, and its other members stay. With an entry for key "1.0", setting
  // "1.0" replaces the value in place, while setting "1.1" appends a second entry.
  for (auto& entry : listing) {
    if (entry.is_object() && entry.value(key, "") == keyValue) {
      entry[member] = value;
      return;
    }
  }
  listing.push_back(Json{{key, keyValue}, {member, value}});
}

// The files below folder (regular files and symbolic links, not followed),
// as "/"-separated relative paths with their status.
std::map<std::string, fs::file_status> EntriesBelow(const fs::path& folder) {
  std::map<std::string, fs::file_status> entries;
  if (!fs::is_directory(fs::symlink_status(folder))) return entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const fs::file_status status = entry.symlink_status();
    // Folders are not recorded, so an empty folder of the old version is not carried into the new
    // one.
    if (fs::is_directory(status)) continue;
    entries.emplace(fs::relative(entry.path(), folder).generic_string(), status);
  }
  return entries;
}

bool IsBelowAny(const std::string& relative, const std::vector<std::string>& folders) {
  // This is a plain prefix test, so each folder must end in "/". Without the slash, "a/b" would
  // also match "a/bc/x".
  for (const auto& folder : folders)
    if (relative.rfind(folder, 0) == 0) return true;
  return false;
}

// The outermost of folder and its parents that does not exist.
fs::path OutermostMissing(fs::path folder) {
  // If /srv exists but /srv/out does not, /srv/out/vud gives /srv/out. The climb also ends at the
  // root, which is its own parent, and at the first part of a relative path, whose parent is
  // empty.
  while (!folder.parent_path().empty() && folder.parent_path() != folder && !fs::exists(folder.parent_path()))
    folder = folder.parent_path();
  return folder;
}

// Removes folder and its parents up to top, as long as they are empty.
void RemoveEmptyFolders(fs::path folder, const fs::path& top) {
  std::error_code error;
  for (;;) {
    // remove refuses a folder that still holds something, so the climb cannot delete files inside
    // these folders. top must be folder itself or one of its parents, because otherwise only a
    // failing remove would end the loop.
    if (!fs::remove(folder, error) || error) return;  // not empty, or gone
    if (folder == top) return;
    folder = folder.parent_path();
  }
}

bool HoldsBytes(const fs::path& path, const std::string& bytes) {
  std::error_code error;
  // A symbolic link never counts as a match, even if its target holds the same bytes. Comparing
  // sizes first saves reading files that cannot be equal, and a missing file simply gives false.
  if (!fs::is_regular_file(fs::symlink_status(path, error)) || fs::file_size(path, error) != bytes.size()) return false;
  return ReadBytes(path) == bytes;
}

}  // namespace

const std::vector<std::string>& ContentPublisher::KnownFolders() {
  static const std::vector<std::string> folders = {"Lua", "data", "pictures", "picpacks", "bundles", "packages"};
  return folders;
}

// vud_ is built from the member options_, because the parameter has been moved from by then. This
// needs options_ to be declared before vud_ in the class, since members are initialized in that
// order.
ContentPublisher::ContentPublisher(Options options) : options_(std::move(options)), vud_(options_.out / "vud") {
  if (options_.appVersion.empty()) options_.appVersion = ProjectSetting::BundleVersion;
  const std::string& version = options_.resourceVersion;
  // The version must be a single folder name: a slash would nest it, and "." would make the
  // version folder vud/ itself.
  if (!engine::SafePath::IsSafeRelative(version) || version.find('/') != std::string::npos || version == ".") {
    throw std::runtime_error("resource version \"" + version + "\" cannot be a folder name");
  }
  const fs::path& content = options_.content;
  if (!fs::exists(content)) throw std::runtime_error("content folder " + content.string() + " does not exist");
  if (!fs::is_directory(content)) throw std::runtime_error("content " + content.string() + " is not a folder");
  std::error_code error;
  // The output folder may be missing; only something there that is not a folder is refused.
  if (fs::exists(options_.out, error) && !fs::is_directory(options_.out, error)) {
    throw std::runtime_error("output " + options_.out.string() + " is not a folder");
  }
  versionFolder_ = version + "/";
}

ContentPublisher::Summary ContentPublisher::Publish() {
  // All state of an earlier run is dropped first. Leftover claims would make a second Publish on
  // the same object clash with itself.
  summary_ = {};
  versionFiles_.clear();
  listings_.clear();
  produced_.clear();
  onDevice_.clear();
  // The folders this publish makes for vud/, so that a failure removes them again.
  const fs::path firstMade = OutermostMissing(vud_);
  // Taken before anything is written, because afterwards new folders could not be told from those
  // that were there before.
  const bool makesFolders = !fs::exists(vud_);
  try {
    // Everything is read and checked before anything is written.
    CheckFolders();
    PlanScripts();
    PlanDataLists();
    PlanPictureLists();
    PlanBundles();
    // Planned before the first write, so that a broken listing on disk stops the publish while the
    // old version folder is still in place.
    PlanListings();
    WriteVersionFolder();
    WriteListings();
  } catch (const fs::filesystem_error& failure) {
    if (makesFolders) RemoveEmptyFolders(vud_, firstMade);
    // The library's error is replaced by a message with the path and the system's reason. Some
    // errors carry no path, and then the output folder is named.
    const fs::path& where = failure.path1().empty() ? options_.out : failure.path1();
    throw std::runtime_error("cannot publish: " + where.string() + ": " + failure.code().message());
  } catch (...) {
    if (makesFolders) RemoveEmptyFolders(vud_, firstMade);
    throw;
  }
  // The entries were gathered in several passes, with listings appended after version files, so
  // they are sorted only here.
  for (auto* paths : {&summary_.added, &summary_.changed, &summary_.removed}) std::sort(paths->begin(), paths->end());
  return summary_;
}

void ContentPublisher::CheckFolders() {
  std::vector<std::string> unknown;
  for (const auto& entry : fs::directory_iterator(options_.content)) {
    const std::string name = entry.path().filename().string();
    // Hidden folders and plain files at the top level are ignored. Unknown folders are all
    // collected before the throw, so that one message names every one of them.
    if (name.front() == '.' || !entry.is_directory()) continue;
    const auto& known = KnownFolders();
    if (std::find(known.begin(), known.end(), name) == known.end()) unknown.push_back(name);
  }
  if (!unknown.empty()) {
    std::sort(unknown.begin(), unknown.end());
    std::string names, knownNames;
    for (const auto& name : unknown) names += (names.empty() ? "" : ", ") + name + "/";
    for (const auto& name : KnownFolders()) knownNames += (knownNames.empty() ? "" : ", ") + name + "/";
    throw std::runtime_error("content folder " + options_.content.string() + " has unknown top-level folders " +
                             names + " (known: " + knownNames + ")");
  }
  // A missing script gives only a warning, and the publish goes on.
  for (const char* script : {"Lua/Logic/Game.lua", "Lua/Logic/Network.lua"}) {
    if (!fs::is_regular_file(options_.content / script)) {
      summary_.warnings.push_back("content folder " + options_.content.string() + " has no " + script +
                                  ", which the client runs at start-up");
    }
  }
}

void ContentPublisher::PlanScripts() {
  const fs::path scripts = options_.content / "Lua";
  std::vector<std::string> lines;
  for (const auto& relative : FilesBelow(scripts)) {
    // The "Lua/" prefix is part of the path in the list, on the server and on the device alike.
    std::string path = "Lua/" + relative;
    CheckListPath(path, scripts / relative);
    std::string bytes = ReadBytes(scripts / relative);
    lines.push_back(path + "|" + Md5Text(bytes));
    Claim(versionFolder_ + kLuaScriptsFolder + path, scripts / relative);
    ClaimOnDevice(path, scripts / relative);
    Put(kLuaScriptsFolder + path, bytes);
  }
  // The script list is written even when there are no scripts; its text is then empty.
  Claim(versionFolder_ + kLuaScriptsFolder + kScriptList, scripts);
  Put(kLuaScriptsFolder + kScriptList, JoinLines(lines));
}

void ContentPublisher::PlanDataLists() {
  const fs::path lists = options_.content / "data";
  for (const auto& list : ListsBelow(lists)) {
    std::vector<std::string> lines;
    for (const auto& path : FilesBelow(lists / list)) {
      const fs::path source = lists / list / path;
      CheckListPath(path, source);
      std::string bytes = ReadBytes(source);
      lines.push_back(path + "|" + Md5Text(bytes) + "|" + SizeField(bytes.size(), source));
      // All lists share one packed folder, so data/a/x.txt and data/b/x.txt would land on the same
      // server path, and the second one throws here.
      Claim(versionFolder_ + kPackedFolder + path, source);
      ClaimOnDevice(path, source);
      Put(kPackedFolder + path, bytes);
    }
    Claim(versionFolder_ + kPackedFolder + list + RMSGlobal::DAT_FORMAT, lists / list);
    Put(kPackedFolder + list + RMSGlobal::DAT_FORMAT, JoinLines(lines));
  }
}

void ContentPublisher::PlanPictureLists() {
  struct PictureFile {
    std::string path;  // below the device's data folder
    std::string bytes;
    fs::path source;
  };
  const fs::path lists = options_.content / "pictures";
  std::map<std::string, std::vector<PictureFile>> files;
  std::map<std::string, fs::path> listSources;
  for (const auto& list : ListsBelow(lists)) {
    // emplace keeps the first source. A list found in both pictures/ and picpacks/ is therefore
    // reported under its pictures/ folder.
    listSources.emplace(list, lists / list);
    // A list folder without files never gets an entry in files and so gives no list file, whereas
    // an empty folder below data/ still gives an empty list.
    for (const auto& path : FilesBelow(lists / list))
      files[list].push_back({path, ReadBytes(lists / list / path), lists / list / path});
  }
  // Picture packs built from picpacks/<LIST>/<ETCJmg|ETCPmg>/<PACK>/ travel the same road.
  for (auto& pack : PicturePackBuilder::BuildContentPacks(options_.content / "picpacks")) {
    listSources.emplace(pack.list, options_.content / "picpacks" / pack.list);
    files[pack.list].push_back({pack.path, std::string(pack.bytes.begin(), pack.bytes.end()), pack.source});
  }
  for (auto& [list, entries] : files) {
    // Packs were appended after the pictures, so the joined entries need sorting again to keep the
    // list in path order.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    std::vector<std::string> lines;
    for (const auto& file : entries) {
      CheckListPath(file.path, file.source);
      std::string stream = Lz4StreamOf(file.bytes);
      // The hash and first size describe the decompressed file, the last size the stream to
      // download: a file of 1000 bytes with a stream of 400 ends its line in "|1000|400".
      lines.push_back(file.path + "|" + Md5Text(file.bytes) + "|" + SizeField(file.bytes.size(), file.source) + "|" +
                      SizeField(stream.size(), file.source));
      Claim(versionFolder_ + kPackedFolder + file.path + ".lz4", file.source);
      ClaimOnDevice(file.path, file.source);
      Put(kPackedFolder + file.path + ".lz4", stream);
    }
    // at() cannot miss, because both loops above register a list's source before adding files to
    // it.
    const fs::path& source = listSources.at(list);
    Claim(versionFolder_ + kPackedFolder + list + RMSGlobal::DAT_FORMAT, source);
    ClaimOnDevice(list + RMSGlobal::DAT_FORMAT, source);  // the list's record of decompressed files
    Put(kPackedFolder + list + RMSGlobal::DAT_FORMAT, JoinLines(lines));
  }
}

void ContentPublisher::PlanBundles() {
  // Build returns its files by value, so they outlive the temporary publisher that made them. If
  // it returned a reference into the publisher, this loop would read freed memory.
  for (auto& file : BundlePublisher(options_.content, options_.resourceVersion).Build()) {
    Claim(versionFolder_ + file.serverPath, file.source);
    for (const auto& devicePath : file.devicePaths) ClaimOnDevice(devicePath, file.source);
    Put(file.serverPath, file.bytes);
  }
}

void ContentPublisher::PlanListings() {
  Json versions = ReadListing(vud_ / RMSGlobal::RESOURCES_PATH_FILENAME);
  SetEntry(versions, "ExeVer", options_.appVersion, "DataVer", options_.resourceVersion);
  // The ordered JSON type keeps members in the order they were read. A listing written here
  // earlier thus dumps to the same bytes when no value changes, and WriteListings then skips it.
  listings_[RMSGlobal::RESOURCES_PATH_FILENAME] = versions.dump(2) + "\n";
  Json downloads = ReadListing(vud_ / RMSGlobal::APP_DOWNLOAD_PATH_FILENAME);
  // Platforms that are not among the options keep their entries. With no options and no file yet,
  // the result is an empty array.
  for (const auto& [platform, url] : options_.downloadUrls) SetEntry(downloads, "Platform", platform, "Url", url);
  listings_[RMSGlobal::APP_DOWNLOAD_PATH_FILENAME] = downloads.dump(2) + "\n";
}

// Builds the new V/ beside the old one and swaps it in. Unchanged files are
// hard links to the old ones; files of the old V/ outside the folders the
// content owns are carried over as they are.
void ContentPublisher::WriteVersionFolder() {
  const fs::path target = vud_ / options_.resourceVersion;
  // Every planned path starts with one of these folders, so the two staging loops below never meet
  // on the same path. A new Plan method that writes elsewhere must add its folder here.
  std::vector<std::string> owned = {kLuaScriptsFolder, kPackedFolder};
  for (const auto& folder : BundlePublisher::OwnedFolders()) owned.push_back(folder);

  const auto old = EntriesBelow(target);
  for (const auto& [relative, status] : old) {
    if (IsBelowAny(relative, owned) && !versionFiles_.count(relative)) summary_.removed.push_back(versionFolder_ + relative);
  }
  for (const auto& [relative, bytes] : versionFiles_) {
    if (!old.count(relative)) summary_.added.push_back(versionFolder_ + relative);
    else if (!HoldsBytes(target / relative, bytes)) summary_.changed.push_back(versionFolder_ + relative);
  }
  // When nothing differs, the old folder stays untouched and nothing is staged.
  if (fs::is_directory(target) && summary_.added.empty() && summary_.changed.empty() && summary_.removed.empty()) return;

  const std::set<std::string> changed(summary_.changed.begin(), summary_.changed.end());
  StagedFolder staged(target);
  for (const auto& [relative, bytes] : versionFiles_) {
    // The summary holds paths with the version in front, while old and versionFiles_ hold them
    // without it, hence the prefix in this lookup.
    const bool unchanged = old.count(relative) && !changed.count(versionFolder_ + relative);
    if (unchanged) staged.Link(relative, target / relative);
    else staged.Write(relative, bytes);
  }
  for (const auto& [relative, status] : old) {
    // Old files in owned folders were either staged above or are no longer wanted. Skipping them
    // here is what removes them from the new folder.
    if (IsBelowAny(relative, owned)) continue;
    if (fs::is_symlink(status)) staged.CopySymlink(relative, target / relative);
    else staged.Link(relative, target / relative);
  }
  // The swap replaces the folder as a whole, so anything not staged by now is missing from the new
  // version.
  staged.Commit();
}

// The listings go last, once the version folder they name is in place.
void ContentPublisher::WriteListings() {
  for (const auto& [name, bytes] : listings_) {
    const fs::path target = vud_ / name;
    // Asked before the write, since afterwards the file exists in any case and a new listing would
    // be reported as changed.
    const bool exists = fs::exists(target);
    if (exists && HoldsBytes(target, bytes)) continue;
    FileSink sink = FileSink::Unique(target);
    sink.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    sink.Commit();
    (exists ? summary_.changed : summary_.added).push_back(name);
  }
}

void ContentPublisher::Claim(const std::string& relative, const fs::path& source) {
  // emplace leaves an existing entry alone, so the first source is still there to be named beside
  // the second in the message.
  auto [existing, inserted] = produced_.emplace(relative, source);
  if (!inserted) {
    throw std::runtime_error("both " + existing->second.string() + " and " + source.string() + " would publish " +
                             relative);
  }
}

// Catches clashes that the server paths do not show. A data file x.png and a picture x.png are
// published as x.png and x.png.lz4, yet both would be stored on the device as x.png.
void ContentPublisher::ClaimOnDevice(const std::string& devicePath, const fs::path& source) {
  auto [existing, inserted] = onDevice_.emplace(devicePath, source);
  if (!inserted) {
    throw std::runtime_error("both " + existing->second.string() + " and " + source.string() +
                             " would be stored on the device as " + devicePath);
  }
}

// Replaces an earlier entry without notice, so callers Claim the path first.
void ContentPublisher::Put(const std::string& relative, const std::string& bytes) { versionFiles_[relative] = bytes; }

}  // namespace qz
