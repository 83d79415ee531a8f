#pragma once

#include <filesystem>
#include <string>

namespace qz {

// The file work of the framework's extraction and file-list update. Names are
// relative names below a root folder, opened through SafeFile: none may leave
// its root and no symbolic link below the root is ever followed. Failures
// throw engine::SafeFileError naming the path.
class FrameworkFiles {
 public:
  static std::string ReadText(const std::filesystem::path& root, const std::string& name);
  // Written whole under a temporary name, then renamed into place.
  static void WriteText(const std::filesystem::path& root, const std::string& name, const std::string& text);
  // from/name to to/name, replacing what is there.
  static void Copy(const std::filesystem::path& from, const std::filesystem::path& to, const std::string& name);
  // The file's MD5 as 32 lower-case hexadecimal digits.
  static std::string LowerCaseMd5(const std::filesystem::path& root, const std::string& name);
  static void CreateFolderOf(const std::filesystem::path& root, const std::string& name);
  // Deletes parent/leaf (one folder name) with all it holds and makes it
  // again, empty. A link inside is removed as a name, never entered; anything
  // other than a folder in leaf's place, a link included, is removed as a name.
  static void ResetFolder(const std::filesystem::path& parent, const std::string& leaf);
};

}  // namespace qz
