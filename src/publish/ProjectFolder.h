#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qz {

// Folder helpers of the content tools (the client does not use them). The
// project folder is the data folder ("<project>/Assets") without its last
// six characters.
class ProjectFolder {
 public:
  // The data folder; the current folder followed by "/Assets" until set.
  static std::string DataPath();
  static void SetDataPath(std::string dataPath);

  static std::string ProjectPath();
  static std::string AssetsPath();
  static std::string ProjectPathOf(const std::string& relativePath);
  static std::string AssetsPathOf(const std::string& relativePath);

  // The immediate sub-folders of folder, sorted.
  static std::vector<std::string> SubFolders(const std::string& folder);
  // fullPath without its first (length of parenrPath + 1) characters; empty
  // when fullPath is not longer than that.
  static std::string ClipFolderPath(const std::string& parenrPath, const std::string& fullPath);
  // Copies every file directly inside sourcePath to destinationPath + "/" +
  // its clipped name, overwriting.
  static void CopyAllFiles(const std::string& sourcePath, const std::string& destinationPath);
  // Deletes the folder and everything below it; nothing when it is absent.
  static void DeleteFolder(const std::string& folder);
};

}  // namespace qz
