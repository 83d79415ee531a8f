#pragma once

#include <filesystem>
#include <string>

namespace qz {

// A folder built beside its final place and swapped in with one rename, so
// that readers of the final place see either the old folder or the new one,
// never a mix. The staging folder is a fresh hidden folder beside the target;
// it and everything in it are removed when the object goes without Commit,
// and after Commit the old folder (swapped into its place) is removed.
class StagedFolder {
 public:
  explicit StagedFolder(std::filesystem::path target);
  ~StagedFolder();
  StagedFolder(const StagedFolder&) = delete;
  StagedFolder& operator=(const StagedFolder&) = delete;

  const std::filesystem::path& path() const { return staging_; }

  // Writes bytes to relative (a "/"-separated path below the folder).
  void Write(const std::string& relative, const std::string& bytes);
  // Places an existing file (of the old folder) at relative as a hard link:
  // same bytes, same file, nothing rewritten.
  void Link(const std::string& relative, const std::filesystem::path& existing);
  // Recreates a symbolic link of the old folder at relative.
  void CopySymlink(const std::string& relative, const std::filesystem::path& existing);

  // Puts the staging folder in the target's place: an atomic exchange when
  // the target exists, else a plain rename. Throws std::runtime_error naming
  // the paths when the rename fails (the target is then unchanged).
  void Commit();

 private:
  std::filesystem::path PathOf(const std::string& relative);

  std::filesystem::path target_;
  std::filesystem::path staging_;
};

}  // namespace qz
