#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/TextureFormat.h"

namespace qz {

// Builds picture packs from PNG and JPEG files: the content tools' side of
// the picture packs (`qzpack picpack create`, publishing).
class PicturePackBuilder {
 public:
  // The client's folders of opaque and alpha packs, below its data folder.
  static constexpr const char* kOpaqueFolder = "ETCJmg";
  static constexpr const char* kAlphaFolder = "ETCPmg";

  // ".jmg" packs are opaque, ".pmg" packs have alpha; none for anything else.
  static std::optional<bool> IsAlphaPack(const std::filesystem::path& pack);
  // etc1 for opaque packs, rgba32 for alpha packs.
  static engine::TextureFormat DefaultFormat(bool alpha);

  // The pack of the pictures, each named by its file name, in the order
  // given. Every name is checked before any picture is read; throws
  // std::runtime_error naming the picture at fault.
  static std::vector<std::uint8_t> Build(const std::vector<std::filesystem::path>& pictures,
                                         engine::TextureFormat format);

  // One pack of a content folder: picpacks/<LIST>/<ETCJmg|ETCPmg>/<PACK>/
  // with its pictures, and an optional <PACK>.json beside the folder giving
  // the format ({"format": "etc1"}).
  struct ContentPack {
    std::string list;                // LIST: the picture list that carries it
    std::string path;                // "ETCJmg/PACK.jmg", below the data folder
    std::filesystem::path source;    // the pack's folder
    std::vector<std::uint8_t> bytes;
  };
  // Every pack below a content folder's "picpacks" folder (none when it has
  // none), lists and packs in name order. Throws std::runtime_error naming
  // the file that cannot be published.
  static std::vector<ContentPack> BuildContentPacks(const std::filesystem::path& picpacksFolder);
};

}  // namespace qz
