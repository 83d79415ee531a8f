#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The kinds of asset a bundle holds.
enum class AssetKind : std::uint8_t {
  Text = 1,           // any bytes, read as a TextAsset (text and bytes)
  Texture = 2,        // a PNG picture, read as a Texture2D
  Sprite = 3,         // JSON: {"texture": NAME, "rect": [x, y, w, h], "pivot": [px, py]}
  AudioClip = 4,      // a RIFF WAVE file with 8- or 16-bit PCM samples
  SceneTemplate = 5,  // JSON: one object description of a scene template (a Prefab)
  Data = 6,           // JSON: {"type": TYPE, ...}, made by the DataAsset factory of TYPE
};

// A bundle file that cannot be read; the message names the origin and the
// offset of the fault.
class AssetBundleFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The on-disk form of an engine asset bundle (little-endian throughout; the
// full description is docs/asset-bundle-format.md):
//
//   magic           4 bytes  "QZAB"
//   version         u16      1
//   flags           u16      0 (reserved)
//   bundle name     str
//   dependencies    u16 count, then count × str (names of bundles)
//   assets          u32 count, then count × entry
//     entry:        str name, u8 kind (AssetKind), u32 offset, u32 size
//   data            the asset bytes; entry offsets count from here
//
//   str = u16 byte length, then that many UTF-8 bytes (no terminator)
//
// Asset names are relative paths ("UI/main_panel.prefab"), unique within a
// bundle; an asset is found by its full name or by its key, the file name
// without folder and extension ("main_panel"). Every length, count and
// offset is checked against the bytes given; a fault throws
// AssetBundleFormatError and nothing is read past the end.
class AssetBundleFile {
 public:
  static constexpr std::array<char, 4> kMagic = {'Q', 'Z', 'A', 'B'};
  static constexpr std::uint16_t kVersion = 1;

  struct Entry {
    std::string name;
    AssetKind kind = AssetKind::Text;
    std::uint32_t offset = 0;  // from the start of the data section
    std::uint32_t size = 0;
  };
  // One asset to write.
  struct Input {
    std::string name;
    AssetKind kind = AssetKind::Text;
    std::vector<std::uint8_t> data;
  };

  std::string bundleName;
  std::vector<std::string> dependencies;
  std::vector<Entry> entries;

  static AssetBundleFile Parse(std::vector<std::uint8_t> bytes, std::string_view origin);
  static AssetBundleFile ReadFile(const std::filesystem::path& path);
  // Throws AssetBundleFormatError for names that do not fit or repeat.
  static std::vector<std::uint8_t> Write(const std::string& bundleName, const std::vector<std::string>& dependencies,
                                         const std::vector<Input>& assets);

  // The bytes of one entry of this file.
  std::span<const std::uint8_t> Data(const Entry& entry) const;
  const Entry* Find(std::string_view name) const;

  // The asset key of a name: its file name without folder and extension.
  static std::string KeyOf(std::string_view name);
  // The kind a file is stored as, by its extension: ".png" Texture, ".sprite"
  // Sprite, ".wav" AudioClip, ".prefab" SceneTemplate, ".asset" Data, anything
  // else Text.
  static AssetKind KindOfFileName(std::string_view fileName);
  static const char* KindName(AssetKind kind);

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t dataStart_ = 0;
};

}  // namespace engine
