/*
 * Sorts failed file operations by errno into disk full, held by somebody else, or neither.
 * Classify on the number makes that decision for the exceptions and for the message texts, while
 * ClassifyText works backwards from the words. The onLock flag travels with the number because a
 * lock request changes what some numbers mean.
 */
#include "engine/FileError.h"

#include <cerrno>
#include <cstring>

namespace engine {

EFileFailure FileFailureError::failure() const { return FileError::Classify(errorNumber_, onLock_); }

EFileFailure FileError::Classify(int errorNumber, bool onLock) {
  if (errorNumber == ENOSPC || errorNumber == EDQUOT) return EFileFailure::DiskFull;
  if (errorNumber == EBUSY || errorNumber == ETXTBSY) return EFileFailure::SharingViolation;
  // Outside a lock request EACCES is a plain permission refusal and stays None.
  if (onLock && (errorNumber == EWOULDBLOCK || errorNumber == EAGAIN || errorNumber == EACCES))
    return EFileFailure::SharingViolation;
  return EFileFailure::None;
}

EFileFailure FileError::Classify(const std::exception& failure) {
  if (const auto* fileFailure = dynamic_cast<const FileFailureError*>(&failure)) return fileFailure->failure();
  // On POSIX systems this code is an errno; it is classified as not coming from a lock.
  if (const auto* systemFailure = dynamic_cast<const std::filesystem::filesystem_error*>(&failure))
    return Classify(systemFailure->code().value());
  return EFileFailure::None;
}

EFileFailure FileError::ClassifyText(std::string_view text) {
  // None is left out because its empty text would be found in every string. A text naming both
  // kinds counts as DiskFull.
  for (EFileFailure failure : {EFileFailure::DiskFull, EFileFailure::SharingViolation})
    if (text.find(Text(failure)) != std::string_view::npos) return failure;
  return EFileFailure::None;
}

std::string_view FileError::Text(EFileFailure failure) {
  switch (failure) {
    case EFileFailure::DiskFull: return kDiskFull;
    case EFileFailure::SharingViolation: return kSharingViolation;
    case EFileFailure::None: break;
  }
  return {};
}

std::string FileError::Reason(int errorNumber, bool onLock) {
  std::string system = std::strerror(errorNumber);
  EFileFailure failure = Classify(errorNumber, onLock);
  if (failure == EFileFailure::None) return system;
  // EACCES on a lock reads "Sharing violation (Permission denied)", otherwise just "Permission
  // denied".
  return std::string(Text(failure)) + " (" + system + ")";
}

std::string FileError::Describe(int errorNumber, const std::filesystem::path& path) {
  return path.string() + ": " + Reason(errorNumber);
}

std::string FileError::DescribeLock(int errorNumber, const std::filesystem::path& path) {
  return path.string() + ": " + Reason(errorNumber, true);
}

}  // namespace engine
