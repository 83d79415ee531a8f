#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace qz::kits {

// Appends one JSON object a line to a file of the persistent data folder
// ({"op": ..., "args": [...], "time": seconds since the epoch}), so that a
// person or a test can read what the game reported. A symlink in the file's
// place is refused.
class JsonLinesLog {
 public:
  explicit JsonLinesLog(std::string fileName) : fileName_(std::move(fileName)) {}
  void Append(const std::string& operation, nlohmann::json arguments) const;
  std::filesystem::path path() const;

 private:
  std::string fileName_;
};

}  // namespace qz::kits
