#include "sprites/RolePicManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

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

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

void RolePicManager::Init() { Init(std::filesystem::path(QZResourceManager::GetResourcePackedLocalPath("Jma") + "/")); }

void RolePicManager::Init(const std::filesystem::path& jmaFolder) {
  // The part tables of an earlier Init are emptied, not freed, so that a
  // repeated Init does not allocate them again.
  if (!jmpInfos_) jmpInfos_ = std::make_unique<PartIndexes>();
  for (PartIndex& index : *jmpInfos_) {
    if (index.count) std::fill(index.slots.begin(), index.slots.end(), kNone);
    index.count = 0;
  }
  packCount_ = 0;
  if (jmaFolder != jmaFolder_) {
    jmaStream_.reset();
    jmaPackageId_ = 0;
  }
  jmaFolder_ = jmaFolder;
  try {
    std::vector<std::filesystem::path> packs;
    for (const auto& entry : std::filesystem::directory_iterator(jmaFolder))
      if (entry.path().extension() == ".jmxa" && entry.is_regular_file()) packs.push_back(entry.path());
    std::sort(packs.begin(), packs.end());
    for (const auto& pack : packs) ReadPack(pack);
  } catch (const std::exception& failure) {
    engine::Debug::LogError(failure.what());
  }
  engine::Debug::LogWarning("Import All JMA Finished !!");
  for (int part = 0; part < kRolePartCount; ++part)
    engine::Debug::LogWarning(std::string(ERolePartName(static_cast<ERolePart>(part))) +
                              " Count = " + std::to_string((*jmpInfos_)[static_cast<std::size_t>(part)].count));
}

void RolePicManager::ReadPack(const std::filesystem::path& file) {
  if (packCount_ >= 0xFFFF) throw JmaFormatError("JMA folder: more than 65535 packs, " + file.string() + " not read");
  std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(file.c_str(), "rb"));
  if (!stream) throw std::runtime_error("Cannot open JMA pack " + engine::FileError::Describe(errno, file));
  std::uint8_t head[2];
  if (std::fread(head, 1, sizeof head, stream.get()) != sizeof head)
    throw JmaFormatError("JMA pack " + file.string() + ": index truncated, no entry count");
  if (packCount_ == packs_.size()) packs_.emplace_back();
  PackIndex& pack = packs_[packCount_];
  const std::uint32_t packNumber = static_cast<std::uint32_t>(packCount_) << 16;
  ++packCount_;
  pack.count = JmaIndex::ReadCount(head);
  pack.entries.resize(JmpInfo::ENTRY_SIZE * pack.count);
  const std::size_t read = std::fread(pack.entries.data(), 1, pack.entries.size(), stream.get());
  const std::uint8_t* entries = pack.entries.data();
  const std::size_t complete = std::min(pack.count, read / JmpInfo::ENTRY_SIZE);
  for (std::size_t k = 0; k < complete; ++k) {
    const std::uint8_t* entry = entries + JmpInfo::ENTRY_SIZE * k;
    const auto part = ERolePartFromValue(entry[0]);
    if (!part)
      throw JmaFormatError("JMA pack " + file.string() + ": JMA index entry " + std::to_string(k) + ": role part " +
                           std::to_string(entry[0]) + " is not a role part");
    const auto picId = static_cast<std::uint16_t>(entry[1] | (entry[2] << 8));
    PartIndex& index = (*jmpInfos_)[static_cast<std::size_t>(JmaIndex::FiledPart(*part, picId))];
    if (index.slots.empty()) index.slots.assign(0x10000, kNone);
    std::uint32_t& slot = index.slots[picId];
    if (slot == kNone) ++index.count;
    slot = packNumber | static_cast<std::uint32_t>(k);
  }
  if (complete < pack.count)
    throw JmaFormatError("JMA pack " + file.string() + ": index truncated at entry " + std::to_string(complete) + " of " +
                         std::to_string(pack.count));
}

void RolePicManager::Clear() {
  jmpInfos_.reset();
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
  if (index.slots.empty() || index.slots[picId] == kNone) return std::nullopt;
  const std::uint32_t slot = index.slots[picId];
  const std::uint8_t* entry = packs_[slot >> 16].entries.data() + JmpInfo::ENTRY_SIZE * (slot & 0xFFFF);
  return JmaIndex::ReadEntry(std::span(entry, JmpInfo::ENTRY_SIZE), slot & 0xFFFF).info;
}

std::size_t RolePicManager::Count(ERolePart rolePart) {
  const auto part = static_cast<std::size_t>(rolePart);
  return jmpInfos_ && part < jmpInfos_->size() ? (*jmpInfos_)[part].count : 0;
}

void RolePicManager::OpenPackage(std::uint16_t packageId) {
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
  if (!jmaStream_ || info.packageId != jmaPackageId_) {
    engine::Debug::LogWarning("Switch FileStream To " + info.fileName() + " For " + std::to_string(picId));
    OpenPackage(info.packageId);
  }
  const std::int64_t length = jmaStream_->Length();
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
