/*
 * Keeps a "path|MD5" text as a map for lookups plus a list of paths for a stable output order.
 * Append adds a line without looking at earlier ones, so a path installed twice occurs twice in
 * the file. Parse folds such repeats together, and Rewrite can then store the shortened text.
 */
#include "download/RMSPackedLoadRecord.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "compression/ByteSink.h"
#include "download/RMSPackedLoadList.h"
#include "engine/FileError.h"
#include "engine/TextTools.h"
#include "engine/WholeFile.h"

namespace qz {
namespace {

engine::FileFailureError WriteFailure(const std::filesystem::path& path) {
  // Copied first, since building the message may change errno; call this directly after the failed
  // call.
  const int error = errno;
  return engine::FileFailureError("cannot write record " + engine::FileError::Describe(error, path), error);
}

// Closes the descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Hands over the descriptor and leaves -1, which the destructor skips.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A write may take only part of the bytes: if 25 of 40 go out, the loop continues with the
// remaining 15.
void WriteAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw WriteFailure(path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

RMSPackedLoadRecord RMSPackedLoadRecord::Read(const std::filesystem::path& recordPath) {
  std::error_code error;
  auto text = engine::WholeFile::TryReadText(recordPath, kMaxRecordBytes, error);
  return text ? Parse(*text) : RMSPackedLoadRecord{};
}

RMSPackedLoadRecord RMSPackedLoadRecord::Parse(std::string_view text) {
  RMSPackedLoadRecord record;
  for (std::string_view line : engine::TextTools::SplitLines(text)) {
    std::vector<std::string_view> parts = engine::TextTools::Split(line, '|');
    if (parts.size() < 2 || parts[0].empty()) continue;
    std::string path(parts[0]);
    std::string md5(engine::TextTools::Trim(parts[1]));
    // The lines a|1, b|2, a|3 give the order a, b with a mapped to 3. Both arguments are copied
    // here, so path and md5 can still be moved from below.
    auto [entry, added] = record.md5ByPath_.try_emplace(path, md5);
    if (added) {
      record.order_.push_back(std::move(path));
    } else {
      entry->second = std::move(md5);
      record.hadDuplicates_ = true;
    }
  }
  return record;
}

std::optional<std::string_view> RMSPackedLoadRecord::Find(const std::string& path) const {
  auto entry = md5ByPath_.find(path);
  if (entry == md5ByPath_.end()) return std::nullopt;
  // The view points into the map's string, so it must not outlive this record.
  return std::string_view(entry->second);
}

std::string RMSPackedLoadRecord::Text() const {
  std::string text;
  for (const std::string& path : order_) {
    text += path;
    text += '|';
    // Parse adds a path to both containers together, so the lookup succeeds.
    text += md5ByPath_.at(path);
    text += '\n';
  }
  return text;
}

void RMSPackedLoadRecord::Rewrite(const std::filesystem::path& recordPath) const {
  std::string text = Text();
  FileSink sink(recordPath);
  sink.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  sink.Commit();
}

void RMSPackedLoadRecord::Append(const std::filesystem::path& recordPath, std::string_view fileName,
                                 std::string_view md5) {
  std::string line;
  line.reserve(fileName.size() + md5.size() + 2);
  line.append(fileName).append("|").append(md5).append("\n");
  // O_NOFOLLOW makes the open fail when the record's own name is a symbolic link.
  FileDescriptor fd(::open(recordPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (fd.get() < 0) throw WriteFailure(recordPath);
  WriteAll(fd.get(), line, recordPath);
  // Closing can report a late write error, so its result is checked; releasing first prevents a
  // second close.
  if (::close(fd.Release()) != 0) throw WriteFailure(recordPath);
}

}  // namespace qz
