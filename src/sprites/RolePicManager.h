#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compression/Stream.h"
#include "sprites/ERolePart.h"
#include "sprites/JmpInfo.h"

namespace qz {

class Jmp;

// The index of every character layer picture: the JMA packs ("*.jmxa") of
// the "Jma" folder in the persistent data folder, whose records lie in the
// pack named by their package (package 0: the built-in pack
// "FirstPack/JMA_FIRSTPACK"). Records are read on demand through one open
// pack stream. Main thread only.
class RolePicManager {
 public:
  static constexpr const char* FIRST_PACK = "FirstPack/JMA_FIRSTPACK";

  // Reads the index of every pack in the "Jma" folder, in name order (a
  // later pack's entry replaces an earlier one). A pack that cannot be read
  // ends the scan, logged; entries read before it stay.
  static void Init();
  // The same for the packs of another folder (tools).
  static void Init(const std::filesystem::path& jmaFolder);
  static void Clear();
  // The picture of (part, id) parsed with the action filter; none for id 0
  // or an unknown picture (logged). Throws when its pack cannot be opened or
  // its record lies outside the pack or cannot be parsed.
  static std::shared_ptr<Jmp> Get(ERolePart rolePart, std::uint16_t picId, const std::optional<std::vector<int>>& actions);
  static std::shared_ptr<Jmp> GetJMP(ERolePart rolePart, std::uint16_t picId, const std::optional<std::vector<int>>& actions) {
    return Get(rolePart, picId, actions);
  }

  static std::optional<JmpInfo> Find(ERolePart rolePart, std::uint16_t picId);
  static std::size_t Count(ERolePart rolePart);
  static std::uint16_t jmaPackageId() { return jmaPackageId_; }

 private:
  // The index of the pack file name in the open folder (jmaFolder_).
  static void ReadPack(int folder, const std::string& name);
  static void OpenPackage(std::uint16_t packageId);
  // Every slot to kNone, pack numbers from 0 again (when they would run out).
  static void EmptyPartTables();
  static bool Filled(std::uint32_t slot) { return slot != kNone && (slot >> 16) >= firstPackNumber_; }

  // The index bytes of every pack read, and per part the place of each
  // picture id's entry among them: pack number << 16 | entry number, where
  // the pack numbers of an Init run from firstPackNumber_ on (the packs of
  // earlier Inits had lower ones); kNone or a lower number is no entry. A
  // part's table is empty until the part has an entry.
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  // The index as read: count and entries (and, after them, whatever the
  // first read brought of the pack; never less than kFirstRead bytes).
  // Buffers of an earlier Init are kept and refilled (a repeated Init reads
  // into memory that is already there).
  struct PackIndex {
    std::vector<std::uint8_t> bytes;
    std::size_t count = 0;
  };
  static constexpr std::size_t kFirstRead = 64 * 1024;
  struct PartIndex {
    std::vector<std::uint32_t> slots;
    std::size_t count = 0;
  };
  using PartIndexes = std::array<PartIndex, kRolePartCount>;
  static inline std::unique_ptr<PartIndexes> jmpInfos_;
  static inline std::vector<PackIndex> packs_;
  static inline std::size_t packCount_ = 0;
  static inline std::uint32_t firstPackNumber_ = 0;
  static inline std::filesystem::path jmaFolder_;
  static inline std::unique_ptr<Stream> jmaStream_;
  static inline std::uint16_t jmaPackageId_ = 0;
};

}  // namespace qz
