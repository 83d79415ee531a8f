#include "engine/FileError.h"

#include <cerrno>
#include <cstring>

namespace engine {

bool FileError::IsDiskFull(int errorNumber) { return errorNumber == ENOSPC || errorNumber == EDQUOT; }

bool FileError::IsSharingViolation(int errorNumber, bool onLock) {
  if (errorNumber == EBUSY || errorNumber == ETXTBSY) return true;
  if (!onLock) return false;
  return errorNumber == EWOULDBLOCK || errorNumber == EAGAIN || errorNumber == EACCES;
}

std::string FileError::Reason(int errorNumber, bool onLock) {
  std::string system = std::strerror(errorNumber);
  if (IsDiskFull(errorNumber)) return std::string(kDiskFull) + " (" + system + ")";
  if (IsSharingViolation(errorNumber, onLock)) return std::string(kSharingViolation) + " (" + system + ")";
  return system;
}

std::string FileError::Describe(int errorNumber, const std::filesystem::path& path) {
  return path.string() + ": " + Reason(errorNumber);
}

std::string FileError::DescribeLock(int errorNumber, const std::filesystem::path& path) {
  return path.string() + ": " + Reason(errorNumber, true);
}

}  // namespace engine
