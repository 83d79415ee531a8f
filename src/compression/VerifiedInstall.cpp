/*
 * Decompresses an LZ4 stream into a file while checking its length and MD5 against expected
 * values. Each Step decodes one buffer, checks the running length, writes the bytes and hashes
 * them; at the end of the stream Finish makes the final checks and commits. Work holds what an
 * install in progress needs and is destroyed on success or failure, after which ended_ makes
 * further Steps return false. Outcomes, including a destination that cannot be opened, are
 * reported through result_. The stream and the buffer must outlive the install, and the buffer
 * must not be empty, because a read of 0 bytes means the end.
 */
#include "compression/VerifiedInstall.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <optional>
#include <stdexcept>

#include "compression/ByteSource.h"
#include "compression/CompressError.h"
#include "compression/LZ4StreamReader.h"
#include "engine/FileError.h"
#include "engine/Hash.h"
#include "engine/Md5Stream.h"
#include "engine/SafeFile.h"

namespace qz {
namespace {

std::atomic<bool>& Verifying() {
  static std::atomic<bool> verifying{true};
  return verifying;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// Where the output goes, as the placement says; what was not committed is
// removed with it.
class VerifiedInstall::Destination {
 public:
  Destination(const std::filesystem::path& root, std::string_view name, EPlacement placement)
      : root_(root), name_(name) {
    if (placement == EPlacement::Temporary)
      temporary_.emplace(root, name, engine::SafeTemporaryFile::Folders::MustExist);
    else
      inPlace_ = engine::SafeFile::Open(root, name, engine::SafeFile::Access::Write);
  }
  // A handle still held here means the in-place file was not committed, so it is closed and then
  // removed. A temporary file is left to its own destructor.
  ~Destination() {
    if (!inPlace_) return;
    inPlace_ = engine::FileHandle();
    try {
      engine::SafeFile::Remove(root_, name_);
    } catch (const std::exception&) {
      // Nothing more to undo.
    }
  }
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  void Write(std::span<const std::uint8_t> bytes) {
    if (temporary_) return temporary_->Write(bytes);
    // write may accept fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // with whatever is left.
    while (!bytes.empty()) {
      ssize_t written = ::write(inPlace_.get(), bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) throw WriteFailure(errno);
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
  }
  void Commit() {
    if (temporary_) return temporary_->Commit();
    // Releasing the handle keeps the descriptor from being closed twice, and an empty handle tells
    // the destructor to leave the file alone.
    if (::close(inPlace_.release()) != 0) throw WriteFailure(errno);
  }

 private:
  engine::FileFailureError WriteFailure(int error) const {
    return engine::FileFailureError("cannot write " + engine::FileError::Describe(error, root_ / name_), error);
  }

  std::filesystem::path root_;
  std::string name_;
  std::optional<engine::SafeTemporaryFile> temporary_;
  engine::FileHandle inPlace_;
};

// The reader refers to source, so source must be declared before it.
struct VerifiedInstall::Work {
  Work(std::span<const std::uint8_t> stream, const std::filesystem::path& root, std::string_view name,
       EPlacement placement)
      : file(root, name, placement), source(stream), reader(source) {}
  Destination file;
  MemorySource source;
  LZ4StreamReader reader;
  engine::Md5Stream md5;
  std::uint64_t length = 0;
};

void VerifiedInstall::SetVerifying(bool verifying) { Verifying().store(verifying); }
bool VerifiedInstall::verifying() { return Verifying().load(); }

// The global verifying switch is read once here, so changing it later does not affect a running
// install. Hashing is enabled if the caller wants the digest or if a listed MD5 has to be
// compared.
VerifiedInstall::VerifiedInstall(std::span<const std::uint8_t> stream, const std::filesystem::path& root,
                                 std::string_view name, ExpectedFile expected, std::span<std::uint8_t> buffer,
                                 Options options)
    : where_((root / std::string(name)).string()),
      expected_(std::move(expected)),
      buffer_(buffer),
      verify_(verifying()),
      hash_(options.hashOutput || (verify_ && expected_.md5)) {
  try {
    work_ = std::make_unique<Work>(stream, root, name, options.placement);
  } catch (const std::exception& failure) {
    // The constructor does not pass the exception on: the install starts out ended, and the first
    // Step returns false with the result already set.
    FailOnWrite(failure);
  }
}

VerifiedInstall::~VerifiedInstall() = default;

// Returns false so that Step and Finish can return it directly.
bool VerifiedInstall::Fail(EInstallFailure failure, std::string message) {
  result_ = InstallResult{};
  result_.failure = failure;
  result_.message = std::move(message);
  work_.reset();  // the temporary file goes with it
  ended_ = true;
  return false;
}

bool VerifiedInstall::FailOnWrite(const std::exception& failure) {
  Fail(EInstallFailure::Write, failure.what());
  // This has to follow Fail, which resets the whole result.
  result_.fileFailure = engine::FileError::Classify(failure);
  return false;
}

bool VerifiedInstall::Step() {
  if (ended_) return false;
  std::size_t count = 0;
  try {
    count = work_->reader.Read(buffer_);
    if (count == 0) return Finish();
    work_->length += count;
    // Checking before the write stops an oversized stream early. With 100 bytes listed and a
    // 64-byte buffer, a second full read makes 128 and fails with only 64 bytes written.
    if (verify_ && expected_.length && work_->length > *expected_.length)
      return Fail(EInstallFailure::Decompress,
                  where_ + ": decompresses to more than the listed " + std::to_string(*expected_.length) + " bytes");
    work_->file.Write(buffer_.first(count));
  } catch (const CompressError& corrupt) {
    // This handler comes first so that bad input is told apart from other exceptions, which count
    // as write failures.
    return Fail(EInstallFailure::Decompress, where_ + ": " + corrupt.what());
  } catch (const std::exception& writeFailure) {
    return FailOnWrite(writeFailure);
  }
  if (hash_) work_->md5.Update(buffer_.first(count));
  return true;
}

bool VerifiedInstall::Finish() {
  // Step has already refused output that is too long, so this catches a stream that ends early.
  if (verify_ && expected_.length && work_->length != *expected_.length)
    return Fail(EInstallFailure::Decompress, where_ + ": decompresses to " + std::to_string(work_->length) +
                                                 " bytes, the list says " + std::to_string(*expected_.length));
  // The digest is never empty when it is compared below, because the constructor sets hash_
  // whenever verify_ and a listed MD5 are both present.
  std::string md5 = hash_ ? engine::Hash::ToHex(work_->md5.Final()) : std::string();
  if (verify_ && expected_.md5 && !EqualIgnoringCase(md5, *expected_.md5))
    return Fail(EInstallFailure::Mismatch,
                where_ + ": MD5 " + md5 + " of the decompressed file differs from the listed " + *expected_.md5);
  try {
    // Commit comes after both checks, so a temporary file that fails them does not reach its final
    // name.
    work_->file.Commit();
  } catch (const std::exception& writeFailure) {
    return FailOnWrite(writeFailure);
  }
  result_.failure = EInstallFailure::None;
  result_.md5 = std::move(md5);
  result_.length = work_->length;
  work_.reset();
  ended_ = true;
  return false;
}

InstallResult VerifiedInstall::Run(std::span<const std::uint8_t> stream, const std::filesystem::path& root,
                                   std::string_view name, const ExpectedFile& expected,
                                   std::span<std::uint8_t> buffer, Options options) {
  VerifiedInstall install(stream, root, name, expected, buffer, options);
  while (install.Step()) {
  }
  return install.result();
}

}  // namespace qz
