#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// A relative name from outside input that would leave its root folder.
class UnsafePathError : public std::runtime_error {
 public:
  UnsafePathError(const std::string& name, const std::string& reason);
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// Confines names that come from outside (server lists, pack members, script
// arguments) to a root folder. A safe name is relative, not empty, has no ".."
// component, no NUL, no backslash and no drive letter, and names something
// below the root (not the root itself).
class SafePath {
 public:
  // root / relativeName; throws UnsafePathError naming the input otherwise.
  static std::filesystem::path Join(const std::filesystem::path& root, std::string_view relativeName);
  static bool IsSafeRelative(std::string_view relativeName);
  // Why the name is refused, or empty when it is safe.
  static std::string Check(std::string_view relativeName);
};

}  // namespace engine
