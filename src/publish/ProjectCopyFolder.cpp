/*
 * Walks a folder tree depth first and copies the files of each sub-folder to the same relative
 * path under the assets folder; files directly in the starting folder are not copied.
 */
#include "publish/ProjectCopyFolder.h"

#include <filesystem>

#include "publish/ProjectFolder.h"

namespace qz {

void ProjectCopyFolder::Copy(const std::string& folder) const {
  for (const std::string& subFolder : ProjectFolder::SubFolders(folder)) {
    const std::string target = ProjectFolder::AssetsPathOf(ProjectFolder::ClipFolderPath(projectFolderPath_, subFolder));
    std::filesystem::create_directories(target);
    ProjectFolder::CopyAllFiles(subFolder, target);
    Copy(subFolder);
  }
}

}  // namespace qz
