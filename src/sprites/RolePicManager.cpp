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
  jmpInfos_.emplace();
  infos_.clear();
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
  std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(file.c_str(), "rb"));
  if (!stream) throw std::runtime_error("Cannot open JMA pack " + engine::FileError::Describe(errno, file));
  std::uint8_t head[2];
  if (std::fread(head, 1, sizeof head, stream.get()) != sizeof head)
    throw JmaFormatError("JMA pack " + file.string() + ": index truncated, no entry count");
  const std::size_t count = JmaIndex::ReadCount(head);
  std::vector<std::uint8_t> entries(JmpInfo::ENTRY_SIZE * count);
  const std::size_t read = std::fread(entries.data(), 1, entries.size(), stream.get());
  infos_.reserve(infos_.size() + count);
  for (std::size_t k = 0; k < count; ++k) {
    if (JmpInfo::ENTRY_SIZE * (k + 1) > read)
      throw JmaFormatError("JMA pack " + file.string() + ": index truncated at entry " + std::to_string(k) + " of " +
                           std::to_string(count));
    try {
      const JmaIndexEntry entry =
          JmaIndex::ReadEntry(std::span(entries).subspan(JmpInfo::ENTRY_SIZE * k, JmpInfo::ENTRY_SIZE), k);
      Store(JmaIndex::FiledPart(entry.part, entry.picId), entry.picId, entry.info);
    } catch (const JmaFormatError& failure) {
      throw JmaFormatError("JMA pack " + file.string() + ": " + failure.what());
    }
  }
}

void RolePicManager::Store(ERolePart part, std::uint16_t picId, const JmpInfo& info) {
  PartIndex& index = (*jmpInfos_)[static_cast<std::size_t>(part)];
  if (index.slots.empty()) index.slots.assign(0x10000, -1);
  std::int32_t& slot = index.slots[picId];
  if (slot >= 0) {
    infos_[static_cast<std::size_t>(slot)] = info;
    return;
  }
  slot = static_cast<std::int32_t>(infos_.size());
  infos_.push_back(info);
  ++index.count;
}

void RolePicManager::Clear() {
  jmpInfos_.reset();
  infos_.clear();
  jmaStream_.reset();
  jmaPackageId_ = 0;
}

const JmpInfo* RolePicManager::Find(ERolePart rolePart, std::uint16_t picId) {
  if (!jmpInfos_) throw std::runtime_error("RolePicManager: the index is not read (Init has not run since Clear)");
  const auto part = static_cast<std::size_t>(rolePart);
  if (part >= jmpInfos_->size()) return nullptr;
  const PartIndex& index = (*jmpInfos_)[part];
  if (index.slots.empty() || index.slots[picId] < 0) return nullptr;
  return &infos_[static_cast<std::size_t>(index.slots[picId])];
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
  const JmpInfo* found = Find(rolePart, picId);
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
