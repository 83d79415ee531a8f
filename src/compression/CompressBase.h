#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compression/PackMemberName.h"
#include "compression/ZFileInfo.h"
#include "compression/ZPackHeader.h"
#include "tasks/TaskBody.h"

namespace qz {

// The reader of resource packs and the interface of a codec. A pack is a
// header (ZPackHeader and its ZFileInfo records) within its first 10240 bytes,
// followed by the members' LZ4 streams back to back; every member is written
// to SavePath + its file name (see PackMemberName). One pack is unpacked at a
// time: the unpacking state below belongs to it. A codec owned by a
// shared_ptr stays alive while its tasks run.
class CompressBase : public std::enable_shared_from_this<CompressBase> {
 public:
  static constexpr std::uint16_t HEAD_INFO_BUFFER_SIZE = 10240;
  static constexpr std::int32_t BUFFER_SIZE = 1000000;
  static constexpr std::string_view RESOURCES_LIST_FILENAME = PackMemberName::RESOURCES_LIST_FILENAME;
  static constexpr std::string_view RESOURCES_EXTENSION = PackMemberName::RESOURCES_EXTENSION;
  static constexpr std::string_view TXT_FORMAT = ".txt";
  static constexpr std::string_view DAT_FORMAT = PackMemberName::DAT_FORMAT;

  CompressBase();
  virtual ~CompressBase() = default;
  CompressBase(const CompressBase&) = delete;
  CompressBase& operator=(const CompressBase&) = delete;

  // Drops the buffers; they are allocated again on the next use.
  virtual void Dispose();
  // Forgets the progress of the current pack; the member records stay.
  virtual void Clear();

  // The tasks of unpacking a pack into the persistent data folder, each run
  // as a task of its own on the scheduler (Coroutines) by the one before:
  // DataReadAndDeCompress starts ReadInfo (the header) and clears the
  // progress when it has ended; ReadInfo starts ReadFile (the data area),
  // which starts one Decompress task per member and waits for each. A member
  // that fails is logged and the others are still unpacked; the tasks then
  // end with an error naming the failed members, as they do for a refused
  // header.
  virtual TaskBody DataReadAndDeCompress(std::vector<std::uint8_t> downloadData);
  virtual TaskBody ReadInfo(std::shared_ptr<const std::vector<std::uint8_t>> data, int off, int len);
  virtual TaskBody ReadFile(std::shared_ptr<const std::vector<std::uint8_t>> data, int off, int len);

  // One-call unpacking. Each throws CompressError: "ReadInfos Info Error" for
  // a header that does not fit in 10240 bytes or is malformed (also when the
  // pack ends inside it), a refused member name before anything is written,
  // a data area shorter than its members, "Decompress Error : " + name for a
  // member that does not decompress.
  virtual void ReadInfoTest(std::span<const std::uint8_t> data, int off, int len);
  virtual void ReadFileTest(std::span<const std::uint8_t> data, int off, int len);
  virtual void DataReadAndDeCompressTest(std::span<const std::uint8_t> downloadData, const std::string& savePath);

  // The codec: implemented by LZ4Compress.
  virtual bool Compress(const std::filesystem::path& openFilePath, const std::filesystem::path& saveFilePath) = 0;
  virtual bool Compress(std::span<const std::uint8_t> data, const std::filesystem::path& saveFilePath) = 0;
  virtual std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> data) = 0;
  virtual bool DecompressCheck(std::span<const std::uint8_t> data, const std::filesystem::path& saveFilePath) = 0;
  // Tasks that decompress one stream into a new file, one slice of at most
  // BUFFER_SIZE bytes per frame; a failure ends the task with an error.
  virtual TaskBody Decompress(std::vector<std::uint8_t> data, std::filesystem::path saveFilePath) = 0;
  virtual TaskBody Decompress(std::filesystem::path openFilePath, std::filesystem::path saveFilePath) = 0;

  // Members finished divided by members in the current pack; 0 before a
  // header has been parsed.
  float GetDecompressProgress() const;
  const std::optional<std::vector<ZFileInfo>>& fileInfos() const { return mZFileInfoAy; }

 protected:
  // Collects the header bytes and parses them into mZFileInfoAy; throws as
  // described above.
  void CollectHeader(std::span<const std::uint8_t> data, int off, int len);
  // The member bytes in data[off, off + len), checked against the records.
  std::span<const std::uint8_t> DataArea(std::span<const std::uint8_t> data, int off, int len) const;
  // Chooses the member's extension and returns its destination.
  std::filesystem::path BeginMember(const ZFileInfo& info);
  // Copies the member's bytes from the data area at position into mDataWirte.
  void CollectMember(const ZFileInfo& info, std::span<const std::uint8_t> area, std::size_t& position);
  void FinishMember();
  std::span<std::uint8_t> WorkBuffer();

  int mDecompressCount = 0;
  std::vector<std::uint8_t> mHeadInfoBuffer;
  std::vector<std::uint8_t> mBuffer;
  int mHeadInfoSize = 0;
  int mfrcvsz = 0;
  std::string mExtension;
  std::string SavePath;
  ZPackHeader mZPackHeader;
  std::optional<std::vector<ZFileInfo>> mZFileInfoAy;
  std::vector<std::uint8_t> mDataWirte;
};

}  // namespace qz
