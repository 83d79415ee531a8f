/*
 * Implements the helpers that tests share: temporary folders, whole-file reads and writes, folder
 * snapshots, log recording, and case names. Snapshot reads each file through ReadFile, so an
 * unreadable file fails the snapshot. LogCapture fills its list from a listener on engine::Debug,
 * and the list and its queries share one mutex.
 */
#include "support/TestSupport.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() / ("qz-test-" + std::to_string(random()));
    // create_directory returns false when the folder already exists, so a name in use leads to
    // another draw and two TempDirs never share a folder.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing, since an exception leaving
  // a destructor would end the test program.
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  // For an empty file this insertion sets failbit on content, but str() still returns an empty
  // string, so empty files read correctly.
  content << in.rdbuf();
  return content.str();
}

FolderSnapshot Snapshot(const std::filesystem::path& folder) {
  FolderSnapshot files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Folders get no entry of their own, so adding an empty one leaves the snapshot unchanged.
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), folder).generic_string()] = {ReadFile(entry.path()),
                                                                                  entry.last_write_time()};
  }
  return files;
}

LogCapture::LogCapture() {
  // The listener holds this, which is why the destructor must remove it by id_.
  id_ = engine::Debug::AddListener([this](engine::LogType type, std::string_view message) {
    std::lock_guard lock(mutex_);
    messages_.emplace_back(type, std::string(message));
  });
}

LogCapture::~LogCapture() { engine::Debug::RemoveListener(id_); }

std::vector<std::pair<engine::LogType, std::string>> LogCapture::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

bool LogCapture::Contains(const std::string& text) const {
  std::lock_guard lock(mutex_);
  for (auto& [type, message] : messages_)
    if (message.find(text) != std::string::npos) return true;
  return false;
}

bool LogCapture::Contains(engine::LogType wanted, const std::string& text) const {
  std::lock_guard lock(mutex_);
  for (auto& [type, message] : messages_)
    if (type == wanted && message.find(text) != std::string::npos) return true;
  return false;
}

std::size_t LogCapture::Count(engine::LogType wanted) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (auto& [type, message] : messages_) n += type == wanted;
  return n;
}

std::filesystem::path BinDir() {
  const char* dir = std::getenv("QZ_BIN_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "build/bin";
}

std::filesystem::path SourceDir() {
  const char* dir = std::getenv("QZ_SOURCE_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::current_path();
}

// "fps -5" becomes "fps_5": the space adds "_" and the minus adds nothing after it. "fps 5" gives
// the same name, so callers need another part that differs.
std::string CaseName(const std::string& text) {
  std::string name;
  // unsigned char keeps bytes above 127 from reaching std::isalnum as negative values, which is
  // undefined.
  for (unsigned char c : text) {
    if (std::isalnum(c)) name += static_cast<char>(c);
    else if (!name.empty() && name.back() != '_') name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? "empty" : name;
}

}  // namespace testsupport
