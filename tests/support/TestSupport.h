#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/Debug.h"

namespace testsupport {

// A fresh folder below the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);
// Every file below a folder (relative path, forward slashes) with its bytes and
// modification time: compare two to see that nothing was written.
using FolderSnapshot = std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>>;
FolderSnapshot Snapshot(const std::filesystem::path& folder);

// Records every log message while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::pair<engine::LogType, std::string>> Messages() const;
  bool Contains(const std::string& text) const;
  bool Contains(engine::LogType type, const std::string& text) const;
  std::size_t Count(engine::LogType type) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<engine::LogType, std::string>> messages_;
  int id_;
};

// A readable name for one case of a parameterised test, made of text that
// describes the case: letters and digits kept, every other run of characters
// one "_" (GoogleTest and CTest names are then stable and selectable with -R).
std::string CaseName(const std::string& text);

// Paths of the built programs and the source tree, from the test environment.
std::filesystem::path BinDir();
std::filesystem::path SourceDir();

}  // namespace testsupport
