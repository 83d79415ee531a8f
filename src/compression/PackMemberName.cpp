/*
 * Maps pack member names to file extensions and refuses names that are not plain file names. Check
 * returns a reason as text, and Require turns a non-empty reason into an exception.
 */
#include "compression/PackMemberName.h"

#include "compression/CompressError.h"

namespace qz {

std::string PackMemberName::ExtensionFor(std::string_view name) {
  return std::string(name == RESOURCES_LIST_FILENAME ? DAT_FORMAT : RESOURCES_EXTENSION);
}

std::string PackMemberName::Check(std::string_view name) {
  // A string_view can carry a NUL, at which C path functions would cut the name short.
  if (name.find('\0') != std::string_view::npos) return "contains NUL";
  if (name.find_first_of("/\\") != std::string_view::npos) return "contains a path separator";
  if (name == "." || name == "..") return "is not a file name";
  return {};
}

void PackMemberName::Require(std::string_view name) {
  std::string reason = Check(name);
  if (reason.empty()) return;
  std::string printable;
  // NUL is spelled as a backslash and a zero so that what() does not end in the middle of the
  // message.
  for (char c : name) printable += c == '\0' ? std::string("\\0") : std::string(1, c);
  throw CompressError("refused pack member name \"" + printable + "\": " + reason);
}

}  // namespace qz
