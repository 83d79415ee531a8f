/*
 * Derives the content tools' paths from one process-wide data path and does their folder listing,
 * copying and deleting. Paths are handled as strings with forward slashes, which lets them be
 * clipped by length alone. File system errors surface as exceptions.
 */
#include "publish/ProjectFolder.h"

#include <algorithm>

namespace qz {

namespace {

std::string& StoredDataPath() {
  static std::string dataPath;
  return dataPath;
}

std::string Slashed(const std::filesystem::path& path) { return path.generic_string(); }

}  // namespace

std::string ProjectFolder::DataPath() {
  // The current folder is looked up on each call, so the result follows it until SetDataPath is
  // used.
  if (StoredDataPath().empty()) return Slashed(std::filesystem::current_path()) + "/Assets";
  return StoredDataPath();
}

void ProjectFolder::SetDataPath(std::string dataPath) { StoredDataPath() = std::move(dataPath); }

std::string ProjectFolder::ProjectPath() {
  const std::string data = DataPath();
  constexpr std::size_t kAssetsFolderLength = 6;  // "Assets"
  // "/work/game/Assets" gives "/work/game/". The slash stays, which is why ProjectPathOf appends
  // without adding one.
  return data.size() < kAssetsFolderLength ? std::string() : data.substr(0, data.size() - kAssetsFolderLength);
}

std::string ProjectFolder::AssetsPath() { return DataPath(); }

std::string ProjectFolder::ProjectPathOf(const std::string& relativePath) { return ProjectPath() + relativePath; }

std::string ProjectFolder::AssetsPathOf(const std::string& relativePath) { return AssetsPath() + "/" + relativePath; }

std::vector<std::string> ProjectFolder::SubFolders(const std::string& folder) {
  std::vector<std::string> folders;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_directory()) folders.push_back(Slashed(entry.path()));
  // Directory iteration has no defined order; sorting makes runs repeatable.
  std::sort(folders.begin(), folders.end());
  return folders;
}

std::string ProjectFolder::ClipFolderPath(const std::string& parenrPath, const std::string& fullPath) {
  // The extra character is the separator: "/p" and "/p/a/b" give "a/b". The prefix itself isn't
  // compared, so parenrPath must be a real parent without a trailing slash.
  const std::size_t cut = parenrPath.size() + 1;
  return fullPath.size() <= cut ? std::string() : fullPath.substr(cut);
}

void ProjectFolder::CopyAllFiles(const std::string& sourcePath, const std::string& destinationPath) {
  for (const auto& entry : std::filesystem::directory_iterator(sourcePath)) {
    if (!entry.is_regular_file()) continue;
    const std::string source = Slashed(entry.path());
    std::filesystem::copy_file(entry.path(), destinationPath + "/" + ClipFolderPath(sourcePath, source),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

void ProjectFolder::DeleteFolder(const std::string& folder) { std::filesystem::remove_all(folder); }

}  // namespace qz
