/*
 * Builds an index from part and picture id to a place in a pack, and loads pictures through it.
 * Init lists a folder's packs in name order, and ReadPack keeps each pack's index bytes and files
 * its entries in per-part tables. Get looks an entry up with Find, opens its package if another
 * one is current, and parses the record into a Jmp. All state is static, and slots, packs_ and
 * firstPackNumber_ are only meaningful together. Init must run before Find, and again after Clear.
 */
#include "sprites/RolePicManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "compression/MemoryStream.h"
#include "engine/Debug.h"
#include "engine/FileError.h"
#include "engine/Resources.h"
#include "engine/TextAsset.h"
#include "resources/QZResourceManager.h"
#include "sprites/JmaIndex.h"
#include "sprites/Jmp.h"

namespace qz {

namespace {

// A file of a folder, as the folder path / name.
std::string InFolder(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

// A pack file opened for reading only.
class PackFileStream final : public Stream {
 public:
  explicit PackFileStream(const std::filesystem::path& path) : path_(path), file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) throw std::runtime_error("Cannot open JMA pack " + engine::FileError::Describe(errno, path));
  }
  std::size_t Read(std::span<std::uint8_t> out) override { return std::fread(out.data(), 1, out.size(), file_.get()); }
  void Write(std::span<const std::uint8_t>) override { throw std::runtime_error("JMA pack is read-only: " + path_.string()); }
  std::int64_t Length() const override {
    std::error_code error;
    // On an error the length counts as 0, so Get's range check rejects a record that reaches
    // beyond that.
    const auto size = std::filesystem::file_size(path_, error);
    return error ? 0 : static_cast<std::int64_t>(size);
  }
  std::int64_t Position() const override { return std::ftell(file_.get()); }
  void Seek(std::int64_t position) override {
    if (std::fseek(file_.get(), static_cast<long>(position), SEEK_SET) != 0)
      throw std::runtime_error("Cannot seek JMA pack " + path_.string() + " to " + std::to_string(position));
  }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::filesystem::path path_;
  std::unique_ptr<std::FILE, Closer> file_;
};

// A pack's index read straight from its descriptor, without a stdio buffer
// (ReadPack reads an index of up to kFirstRead bytes in one read).
class PackIndexFile {
 public:
  // The file name of the folder open as folder (a descriptor).
  PackIndexFile(int folder, const std::string& name) : fd_(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~PackIndexFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  PackIndexFile(const PackIndexFile&) = delete;
  PackIndexFile& operator=(const PackIndexFile&) = delete;
  bool is_open() const { return fd_ >= 0; }
  // Up to size bytes and at least wanted, fewer only at the end of the file
  // or on a read error.
  std::size_t Read(std::uint8_t* out, std::size_t size, std::size_t wanted) {
    std::size_t done = 0;
    while (done < wanted) {
      // Asks for all the room left, not just what is wanted, so a call that needs 2 bytes can
      // bring a whole index. wanted must not exceed size, or the loop would ask for bytes beyond
      // the buffer.
      const ssize_t got = ::read(fd_, out + done, size - done);
      // A read interrupted by a signal has brought nothing and is tried again.
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

 private:
  int fd_;
};

// The pack names of a folder in name order: regular files (or links to
// them) with the extension ".jmxa" (a name that is only ".jmxa" has none).
// The folder stays open so that each pack is opened by its name in it.
// Fails as a directory iterator over the folder would.
class PackFolder {
 public:
  explicit PackFolder(const std::filesystem::path& folder) : folder_(folder), listing_(opendir(folder.c_str())) {
    if (!listing_) Fail("directory iterator cannot open directory", errno);
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared before each call. The work on an entry may set it too.
    errno = 0;
    while (const dirent* entry = readdir(listing_.get())) {
      const std::string_view name = entry->d_name;
      if (name.size() > 5 && name.ends_with(".jmxa") && IsRegularFile(*entry)) names_.emplace_back(name);
      errno = 0;
    }
    if (errno != 0) Fail("directory iterator cannot advance", errno);
    // readdir gives no fixed order. Sorting decides which pack wins when two hold the same
    // picture, since the later one replaces the earlier.
    std::sort(names_.begin(), names_.end());
  }
  // The descriptor belongs to the directory stream and is closed with it, so callers must not
  // close it.
  int fd() const { return dirfd(listing_.get()); }
  const std::vector<std::string>& names() const { return names_; }

 private:
  struct Closer {
    void operator()(DIR* folder) const { closedir(folder); }
  };
  [[noreturn]] void Fail(const char* what, int error) const {
    throw std::filesystem::filesystem_error(what, folder_, std::error_code(error, std::generic_category()));
  }
  bool IsRegularFile(const dirent& entry) const {
    if (entry.d_type == DT_REG) return true;
    // Some file systems report no type, so unknown entries are looked up like links. A link that
    // leads nowhere is not a regular file.
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    return std::filesystem::is_regular_file(InFolder(folder_.native(), entry.d_name));  // what a link leads to
  }

  // Only a reference: the path given to the constructor must outlive this object.
  const std::filesystem::path& folder_;
  std::unique_ptr<DIR, Closer> listing_;
  std::vector<std::string> names_;
};

}  // namespace

void RolePicManager::Init() { Init(std::filesystem::path(QZResourceManager::GetResourcePackedLocalPath("Jma") + "/")); }

void RolePicManager::Init(const std::filesystem::path& jmaFolder) {
  // The part tables of an earlier Init stay: their slots name packs by a
  // number that goes on rising from Init to Init, so a slot of an earlier
  // Init reads as empty without being written.
  if (!jmpInfos_) {
    jmpInfos_ = std::make_unique<PartIndexes>();
    firstPackNumber_ = 0;
    packCount_ = 0;
  }
  // Must come before packCount_ is set to 0. After an Init that read packs 0 to 2, the next one
  // starts at 3, and Filled takes slots with numbers 0 to 2 as empty.
  firstPackNumber_ += static_cast<std::uint32_t>(packCount_);
  for (PartIndex& index : *jmpInfos_) index.count = 0;
  packCount_ = 0;
  // The open stream belongs to a pack of the old folder. Get compares only package ids, so it
  // would go on reading that file for the same id in the new folder.
  if (jmaFolder != jmaFolder_) {
    jmaStream_.reset();
    jmaPackageId_ = 0;
  }
  jmaFolder_ = jmaFolder;
  try {
    const PackFolder folder(jmaFolder);
    // Pack numbers must stay below 0xFFFF to fit the upper 16 bits of a slot and never form kNone.
    // With 65000 numbers used and 600 packs found, the sum 65600 reaches the limit of 65535 and
    // numbering restarts at 0.
    if (firstPackNumber_ + folder.names().size() >= kNone >> 16) EmptyPartTables();
    for (const auto& name : folder.names()) ReadPack(folder.fd(), name);
  } catch (const std::exception& failure) {
    engine::Debug::LogError(failure.what());
  }
  // Logged after a failed scan as well. The counts are of different picture ids, not of entries
  // read.
  engine::Debug::LogWarning("Import All JMA Finished !!");
  for (int part = 0; part < kRolePartCount; ++part)
    engine::Debug::LogWarning(std::string(ERolePartName(static_cast<ERolePart>(part))) +
                              " Count = " + std::to_string((*jmpInfos_)[static_cast<std::size_t>(part)].count));
}

void RolePicManager::ReadPack(int folder, const std::string& name) {
  // The pack's path, for messages.
  auto file = [&] { return InFolder(jmaFolder_.native(), name); };
  if (packCount_ >= 0xFFFF) throw JmaFormatError("JMA folder: more than 65535 packs, " + file() + " not read");
  PackIndexFile stream(folder, name);
  if (!stream.is_open()) {
    // Saved at once, because building the path for the message may change errno.
    const int error = errno;
    throw std::runtime_error("Cannot open JMA pack " + engine::FileError::Describe(error, file()));
  }
  if (packCount_ == packs_.size()) packs_.emplace_back();
  // Taken after packs_ has grown, since growing may move its elements and leave an earlier
  // reference dangling.
  PackIndex& pack = packs_[packCount_];
  // One read brings the entry count and, for an index of up to kFirstRead
  // bytes, all of its entries.
  if (pack.bytes.size() < kFirstRead) pack.bytes.resize(kFirstRead);
  std::size_t read = stream.Read(pack.bytes.data(), kFirstRead, 2);
  if (read < 2) throw JmaFormatError("JMA pack " + file() + ": index truncated, no entry count");
  const std::uint32_t packNumber = (firstPackNumber_ + static_cast<std::uint32_t>(packCount_)) << 16;
  // Counted before any entry is filed. If a check below throws, the next Init still starts above
  // this pack's number, so the slots already filed do not pass for entries of that Init.
  ++packCount_;
  pack.count = JmaIndex::ReadCount(pack.bytes);
  const std::size_t size = JmaIndex::Size(pack.count);
  if (pack.bytes.size() < size) pack.bytes.resize(size);
  if (read < size) read += stream.Read(pack.bytes.data() + read, size - read, size - read);
  // The pointer is taken after the last resize, which may have moved the buffer.
  const std::uint8_t* entries = pack.bytes.data() + 2;
  // The first read may run past the index into the records, so it is cut to the index size. If the
  // file ends one byte into the fifth entry, complete is 4: those four are filed before the error
  // below is thrown.
  const std::size_t complete = std::min(pack.count, (std::min(read, size) - 2) / JmpInfo::ENTRY_SIZE);
  PartIndexes& parts = *jmpInfos_;
  for (std::size_t k = 0; k < complete; ++k) {
    const std::uint8_t* entry = entries + JmpInfo::ENTRY_SIZE * k;
    // Checked before the value is used as a part.
    if (entry[0] >= kRolePartCount)
      throw JmaFormatError("JMA pack " + file() + ": JMA index entry " + std::to_string(k) + ": role part " +
                           std::to_string(entry[0]) + " is not a role part");
    // The id is stored low byte first: bytes 0x34 0x12 give 0x1234.
    const auto picId = static_cast<std::uint16_t>(entry[1] | (entry[2] << 8));
    const auto part = static_cast<std::uint32_t>(JmaIndex::FiledPart(static_cast<ERolePart>(entry[0]), picId));
    PartIndex& index = parts[part];
    // One slot for each 16-bit id, so a picture id needs no range check when it indexes the table.
    if (index.slots.empty()) index.slots.assign(0x10000, kNone);
    std::uint32_t& slot = index.slots[picId];
    // Tested before the slot is overwritten, so an id that replaces an earlier entry is not
    // counted twice.
    if (!Filled(slot)) ++index.count;
    // Entry 5 of pack number 3 becomes 0x00030005.
    slot = packNumber | static_cast<std::uint32_t>(k);
  }
  if (complete < pack.count)
    throw JmaFormatError("JMA pack " + file() + ": index truncated at entry " + std::to_string(complete) + " of " +
                         std::to_string(pack.count));
}

void RolePicManager::EmptyPartTables() {
  // Without this, slots left from earlier Inits would read as filled once numbering restarts at 0.
  for (PartIndex& index : *jmpInfos_) std::fill(index.slots.begin(), index.slots.end(), kNone);
  firstPackNumber_ = 0;
}

void RolePicManager::Clear() {
  // The tables go together with packs_, into which their slots point. Until the next Init, Find
  // throws and Count returns 0.
  jmpInfos_.reset();
  firstPackNumber_ = 0;
  packs_.clear();
  packCount_ = 0;
  jmaStream_.reset();
  jmaPackageId_ = 0;
}

std::optional<JmpInfo> RolePicManager::Find(ERolePart rolePart, std::uint16_t picId) {
  if (!jmpInfos_) throw std::runtime_error("RolePicManager: the index is not read (Init has not run since Clear)");
  const auto part = static_cast<std::size_t>(rolePart);
  if (part >= jmpInfos_->size()) return std::nullopt;
  const PartIndex& index = (*jmpInfos_)[part];
  if (index.slots.empty() || !Filled(index.slots[picId])) return std::nullopt;
  const std::uint32_t slot = index.slots[picId];
  // Filled has made sure that the subtraction cannot go below 0. With firstPackNumber_ 3, slot
  // 0x00040005 means entry 5 of packs_[1]; the 2 skips the entry count.
  const std::uint8_t* entry = packs_[(slot >> 16) - firstPackNumber_].bytes.data() + 2 + JmpInfo::ENTRY_SIZE * (slot & 0xFFFF);
  return JmaIndex::ReadEntry(std::span(entry, JmpInfo::ENTRY_SIZE), slot & 0xFFFF).info;
}

std::size_t RolePicManager::Count(ERolePart rolePart) {
  const auto part = static_cast<std::size_t>(rolePart);
  return jmpInfos_ && part < jmpInfos_->size() ? (*jmpInfos_)[part].count : 0;
}

void RolePicManager::OpenPackage(std::uint16_t packageId) {
  // The old stream is dropped first. If opening fails, jmaStream_ stays null, and the next Get
  // tries again although the id is already set.
  jmaStream_.reset();
  jmaPackageId_ = packageId;
  if (packageId != 0) {
    jmaStream_ = std::make_unique<PackFileStream>(jmaFolder_ / JmpInfo::FileName(packageId));
    return;
  }
  auto pack = engine::Resources::Load<engine::TextAsset>(FIRST_PACK);
  if (!pack) throw std::runtime_error(std::string("Cannot open the built-in JMA pack ") + FIRST_PACK);
  jmaStream_ = std::make_unique<MemoryStream>(std::vector<std::uint8_t>(pack->bytes().begin(), pack->bytes().end()));
}

std::shared_ptr<Jmp> RolePicManager::Get(ERolePart rolePart, std::uint16_t picId,
                                         const std::optional<std::vector<int>>& actions) {
  if (picId == 0) return nullptr;
  const std::optional<JmpInfo> found = Find(rolePart, picId);
  if (!found) {
    engine::Debug::LogError("JMP [" + std::string(ERolePartName(rolePart)) + "][" + std::to_string(picId) + "] Not Found !!");
    return nullptr;
  }
  const JmpInfo info = *found;
  // Pictures taken in a row from one package share the open stream; changing between packages
  // reopens a file or reloads the built-in pack.
  if (!jmaStream_ || info.packageId != jmaPackageId_) {
    engine::Debug::LogWarning("Switch FileStream To " + info.fileName() + " For " + std::to_string(picId));
    OpenPackage(info.packageId);
  }
  const std::int64_t length = jmaStream_->Length();
  // The sum is made in 64 bits, as 2000000000 + 1000000000 would overflow a 32-bit int. The check
  // precedes the allocation because a negative size would turn into a huge unsigned one.
  if (info.address < 0 || info.size < 0 || static_cast<std::int64_t>(info.address) + info.size > length)
    throw JmpFormatError("JMP [" + std::string(ERolePartName(rolePart)) + "][" + std::to_string(picId) + "]: record at " +
                         std::to_string(info.address) + " (" + std::to_string(info.size) + " bytes) lies outside " +
                         info.fileName() + " (" + std::to_string(length) + " bytes)");
  std::vector<std::uint8_t> record(static_cast<std::size_t>(info.size));
  jmaStream_->Seek(info.address);
  jmaStream_->Read(record);
  return std::make_shared<Jmp>(picId, rolePart, record, info.jxtData, actions);
}

}  // namespace qz
