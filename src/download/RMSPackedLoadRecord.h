#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qz {

// The local record of one picture list: a text file of "path|MD5" lines, one
// appended for each file installed. A later line for the same path wins.
class RMSPackedLoadRecord {
 public:
  // A record is a few lines per listed picture; a larger file is no record.
  static constexpr std::uint64_t kMaxRecordBytes = 64u << 20;

  // Reads the record; a missing (or unreadable, or larger than
  // kMaxRecordBytes) file is an empty record. Lines with an empty path or
  // without a "|" are ignored.
  static RMSPackedLoadRecord Read(const std::filesystem::path& recordPath);
  // Parses a record's text (Read without the file).
  static RMSPackedLoadRecord Parse(std::string_view text);

  // Appends "fileName|md5" and a line feed, creating the file when missing.
  // Throws engine::FileFailureError naming the file when the write fails
  // (its kind says whether the disk is full).
  static void Append(const std::filesystem::path& recordPath, std::string_view fileName, std::string_view md5);

  // The MD5 recorded last for the path, if any.
  std::optional<std::string_view> Find(const std::string& path) const;
  bool hadDuplicates() const { return hadDuplicates_; }
  std::size_t size() const { return order_.size(); }
  // One line per path, in the order the paths first occurred.
  std::string Text() const;
  // Replaces the file with Text(), through a temporary file renamed into place.
  void Rewrite(const std::filesystem::path& recordPath) const;

 private:
  std::unordered_map<std::string, std::string> md5ByPath_;
  std::vector<std::string> order_;
  bool hadDuplicates_ = false;
};

}  // namespace qz
