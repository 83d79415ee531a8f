#pragma once

#include <string>
#include <string_view>

namespace qz {

// The file that a pack member is written to: "ResourceList" (the pack's
// bundle index, compared exactly) becomes "ResourceList.dat", every other name
// gets ".unity3d". Member names come from outside, so only plain file names
// are accepted: no path separator, no NUL, not "." or "..".
class PackMemberName {
 public:
  static constexpr std::string_view RESOURCES_LIST_FILENAME = "ResourceList";
  static constexpr std::string_view RESOURCES_EXTENSION = ".unity3d";
  static constexpr std::string_view DAT_FORMAT = ".dat";

  static std::string ExtensionFor(std::string_view name);
  static std::string FileName(std::string_view name) { return std::string(name) + ExtensionFor(name); }
  // Why the name is refused, or empty when it is a plain file name.
  static std::string Check(std::string_view name);
  // Throws CompressError naming the member unless Check passes.
  static void Require(std::string_view name);
};

}  // namespace qz
