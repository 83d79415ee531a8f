#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// The script list "LuaScripts.dat": lines separated by a line feed, each
// "path|MD5|..." with further fields ignored.
class LuaScriptList {
 public:
  struct Entry {
    std::string path;                // field 1, blanks trimmed: the local name
    std::string serverName;          // field 1 as listed (without a line's trailing carriage return)
    std::optional<std::string> md5;  // field 2, blanks trimmed; none without a "|"
  };

  // The same fields as views of the line (no copies), for the check of
  // long lists.
  struct Fields {
    std::string_view path;
    std::string_view serverName;
    std::optional<std::string_view> md5;
  };

  // A line with nothing but blanks needs nothing, like an empty one.
  static bool IsBlank(std::string_view line);
  // The fields of a non-blank line.
  static Entry ParseLine(std::string_view line);
  static Fields SplitFields(std::string_view line);
};

}  // namespace qz
