/*
 * Unpacks a pack held in memory: a header listing the members, followed by their data back to
 * back. CollectHeader must run first, as it fills mZFileInfoAy, which DataArea and the member
 * loops read. Each member then passes through BeginMember, CollectMember, a decompression and
 * FinishMember. DataReadAndDeCompressTest does this in one call and stops at the first bad member;
 * DataReadAndDeCompress does it as nested coroutine tasks, tries every member and reports the
 * failed names together. Both end with Clear, because the counters carry over between calls.
 */
#include "compression/CompressBase.h"

#include <algorithm>
#include <utility>

#include "compression/CompressError.h"
#include "engine/Application.h"
#include "tasks/Coroutines.h"

namespace qz {
namespace {

std::span<const std::uint8_t> Slice(std::span<const std::uint8_t> data, int off, int len, const char* what) {
  // Negative values are refused before the casts, and the sum is formed unsigned, where two ints
  // cannot overflow it. Offset 10 with length 20 in 25 bytes gives 30 > 25 and throws.
  if (off < 0 || len < 0 || static_cast<std::size_t>(off) + static_cast<std::size_t>(len) > data.size()) {
    throw CompressError(std::string(what) + ": bytes " + std::to_string(off) + " to " +
                        std::to_string(static_cast<long long>(off) + len) + " are outside the pack of " +
                        std::to_string(data.size()) + " bytes");
  }
  return data.subspan(static_cast<std::size_t>(off), static_cast<std::size_t>(len));
}

int PackLength(std::span<const std::uint8_t> data) {
  // Offsets and lengths are passed on as int, so a larger pack could not be addressed.
  if (data.size() > static_cast<std::size_t>(INT32_MAX)) {
    throw CompressError("pack of " + std::to_string(data.size()) + " bytes is larger than 2 GiB");
  }
  return static_cast<int>(data.size());
}

// Starts a task of its own and notes how it ended.
struct SubTask {
  std::shared_ptr<CoroutineInfo> info;
  // Shared with the callback, which holds its own copy and so can still write the cause if this
  // SubTask is already gone.
  std::shared_ptr<ENotifyCause> cause = std::make_shared<ENotifyCause>(ENotifyCause::None);

  explicit SubTask(TaskBody body) {
    info = Coroutines::Start(std::move(body), [cause = cause](const std::shared_ptr<CoroutineInfo>&, ENotifyCause how) {
      *cause = how;
    });
  }
  // None counts as failure too, so ask only once the task has ended.
  bool failed() const { return *cause != ENotifyCause::Ok; }
};

}  // namespace

CompressBase::CompressBase() : mHeadInfoBuffer(HEAD_INFO_BUFFER_SIZE), mBuffer(BUFFER_SIZE) {}

void CompressBase::Dispose() {
  // Swapping with an empty vector frees the memory, which clear() would not promise. CollectHeader
  // and WorkBuffer resize their buffers again if the object is used afterwards.
  std::vector<std::uint8_t>().swap(mHeadInfoBuffer);
  std::vector<std::uint8_t>().swap(mBuffer);
  std::vector<std::uint8_t>().swap(mDataWirte);
  mZFileInfoAy.reset();
  Clear();
}

void CompressBase::Clear() {
  mHeadInfoSize = 0;
  mfrcvsz = 0;
  mDecompressCount = 0;
}

std::span<std::uint8_t> CompressBase::WorkBuffer() {
  if (mBuffer.size() != static_cast<std::size_t>(BUFFER_SIZE)) mBuffer.resize(BUFFER_SIZE);
  return mBuffer;
}

float CompressBase::GetDecompressProgress() const {
  if (!mZFileInfoAy || mZPackHeader.fileNum <= 0) return 0.0f;
  // FinishMember counts members, not bytes: 3 of 4 give 0.75 whatever their sizes, and failed
  // members count as well in the coroutine route.
  return static_cast<float>(mDecompressCount) / static_cast<float>(mZPackHeader.fileNum);
}

void CompressBase::CollectHeader(std::span<const std::uint8_t> data, int off, int len) {
  auto bytes = Slice(data, off, len, "pack header");
  if (mHeadInfoBuffer.size() != HEAD_INFO_BUFFER_SIZE) mHeadInfoBuffer.resize(HEAD_INFO_BUFFER_SIZE);
  // Takes no more than the buffer has room for. Bytes of the data area may be copied along with
  // the header; infosSize later tells where the header ends.
  std::size_t count = std::min<std::size_t>(bytes.size(), HEAD_INFO_BUFFER_SIZE - mHeadInfoSize);
  std::copy_n(bytes.begin(), count, mHeadInfoBuffer.begin() + mHeadInfoSize);
  mHeadInfoSize += static_cast<int>(count);

  mZFileInfoAy = mZPackHeader.ReadInfos(mHeadInfoBuffer, 0, mHeadInfoSize);
  if (!mZFileInfoAy) {
    if (mHeadInfoSize == HEAD_INFO_BUFFER_SIZE || mZPackHeader.complete()) {
      throw CompressError("ReadInfos Info Error");
    }
    // The whole pack is shorter than its header: a truncated download.
    throw CompressError("ReadInfos Info Error : the pack ends inside its header (" + std::to_string(mHeadInfoSize) +
                        " bytes)");
  }
  // Names come from the pack, so each goes through this check before BeginMember builds a path
  // from it.
  for (const ZFileInfo& info : *mZFileInfoAy) PackMemberName::Require(info.name);
}

std::span<const std::uint8_t> CompressBase::DataArea(std::span<const std::uint8_t> data, int off, int len) const {
  auto area = Slice(data, off, len, "pack data area");
  std::uint64_t needed = 0;
  for (const ZFileInfo& info : *mZFileInfoAy) {
    // Must precede the cast below, which would turn -1 into a huge number.
    if (info.cmpSize < 0) {
      throw CompressError("pack member " + info.name + " has a negative length " + std::to_string(info.cmpSize));
    }
    needed += static_cast<std::uint64_t>(info.cmpSize);
  }
  // Checked once for all members, so that CollectMember's subspan stays in range. Members of 100
  // and 50 bytes need 150: an area of 140 throws, one of 160 passes and its tail is ignored.
  if (needed > area.size()) {
    throw CompressError("pack data area at offset " + std::to_string(off) + " holds " + std::to_string(area.size()) +
                        " bytes, its members need " + std::to_string(needed));
  }
  return area;
}

std::filesystem::path CompressBase::BeginMember(const ZFileInfo& info) {
  mExtension = PackMemberName::ExtensionFor(info.name);
  // Plain string joining: SavePath must already end in "/", as both entry points ensure.
  return std::filesystem::path(SavePath + info.name + mExtension);
}

void CompressBase::CollectMember(const ZFileInfo& info, std::span<const std::uint8_t> area, std::size_t& position) {
  // mfrcvsz is 0 at the start of a member, so the whole member is taken. For members of 100 and 50
  // bytes, position goes from 0 to 100 to 150.
  std::size_t missing = static_cast<std::size_t>(info.cmpSize - mfrcvsz);
  auto bytes = area.subspan(position, missing);
  mDataWirte.insert(mDataWirte.end(), bytes.begin(), bytes.end());
  position += missing;
  mfrcvsz = info.cmpSize;
}

void CompressBase::FinishMember() {
  std::vector<std::uint8_t>().swap(mDataWirte);
  ++mDecompressCount;
  // Left at the old size, it would make the next member come out short.
  mfrcvsz = 0;
}

void CompressBase::ReadInfoTest(std::span<const std::uint8_t> data, int off, int len) {
  CollectHeader(data, off, len);
  int infosSize = mZPackHeader.infosSize;
  // A pack of 1000 bytes with an 80-byte header leaves offset 80 and length 920. A header longer
  // than the pack gives a negative length, which Slice refuses.
  ReadFileTest(data, off + infosSize, len - infosSize);
}

void CompressBase::ReadFileTest(std::span<const std::uint8_t> data, int off, int len) {
  auto area = DataArea(data, off, len);
  std::size_t position = 0;
  for (const ZFileInfo& info : *mZFileInfoAy) {
    std::filesystem::path destination = BeginMember(info);
    CollectMember(info, area, position);
    if (!DecompressCheck(mDataWirte, destination)) throw CompressError("Decompress Error : " + info.name);
    FinishMember();
  }
}

void CompressBase::DataReadAndDeCompressTest(std::span<const std::uint8_t> downloadData, const std::string& savePath) {
  SavePath = savePath + "/";
  try {
    ReadInfoTest(downloadData, 0, PackLength(downloadData));
  } catch (...) {
    Clear();
    // A failed member's bytes are still here and would otherwise be put in front of the first
    // member of the next run.
    std::vector<std::uint8_t>().swap(mDataWirte);
    throw;
  }
  Clear();
}

}  // namespace qz

namespace qz {

TaskBody CompressBase::DataReadAndDeCompress(std::vector<std::uint8_t> downloadData) {
  // Keeps the object alive while the coroutine is suspended. The pointer is null if no shared_ptr
  // owns the object; the caller must then keep it alive.
  auto keepAlive = weak_from_this().lock();
  // One shared buffer serves the nested tasks, so the pack is not copied at each level and lives
  // until the last of them lets go.
  auto data = std::make_shared<const std::vector<std::uint8_t>>(std::move(downloadData));
  SavePath = engine::Application::persistentDataPath().string() + "/";
  SubTask header(ReadInfo(data, 0, PackLength(*data)));
  if (header.info->coroutine()) co_yield header.info->coroutine();
  // Comes before the throw, so that success and failure both leave the counters at zero.
  Clear();
  if (header.failed()) throw CompressError("pack not unpacked: " + header.info->errorMessage());
}

TaskBody CompressBase::ReadInfo(std::shared_ptr<const std::vector<std::uint8_t>> data, int off, int len) {
  auto keepAlive = weak_from_this().lock();
  CollectHeader(*data, off, len);
  int infosSize = mZPackHeader.infosSize;
  SubTask members(ReadFile(data, off + infosSize, len - infosSize));
  if (members.info->coroutine()) co_yield members.info->coroutine();
  if (members.failed()) throw CompressError(members.info->errorMessage());
}

TaskBody CompressBase::ReadFile(std::shared_ptr<const std::vector<std::uint8_t>> data, int off, int len) {
  auto keepAlive = weak_from_this().lock();
  // A copy, because Dispose or another CollectHeader could replace the member list while this loop
  // is suspended.
  const std::vector<ZFileInfo> infos = *mZFileInfoAy;
  auto area = DataArea(*data, off, len);
  std::size_t position = 0;
  std::string failedNames;
  for (const ZFileInfo& info : infos) {
    std::filesystem::path destination = BeginMember(info);
    CollectMember(info, area, position);
    // exchange moves the bytes into the task and leaves mDataWirte empty for the next member.
    SubTask member(Decompress(std::exchange(mDataWirte, {}), destination));
    if (member.info->coroutine()) co_yield member.info->coroutine();
    // A failure is only noted here, so the remaining members are still unpacked before the throw
    // below names them all.
    if (member.failed()) failedNames += (failedNames.empty() ? "" : ", ") + info.name;
    FinishMember();
  }
  if (!failedNames.empty()) throw CompressError("Decompress Error : " + failedNames);
}

}  // namespace qz
