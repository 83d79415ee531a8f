#pragma once

#include <string>

namespace qz {

// Copies a folder tree of a project into the assets folder, keeping the
// sub-folder layout (content tools only).
class ProjectCopyFolder {
 public:
  explicit ProjectCopyFolder(std::string projectFolderPath) : projectFolderPath_(std::move(projectFolderPath)) {}

  // For each sub-folder of folder (below the project folder): makes the
  // matching folder under the assets folder, copies its files and recurses.
  void Copy(const std::string& folder) const;
  void CopyAll() const { Copy(projectFolderPath_); }

 private:
  std::string projectFolderPath_;
};

}  // namespace qz
