/*
 * Reads and writes the bundle container: a header with magic, version, flags, bundle name and
 * dependencies, then a table of entries, then the asset bytes back to back. Parse takes over the
 * buffer and checks the names, kinds and ranges of the table before it returns, which lets Data
 * cut out an entry without checking again. Offsets in the table count from the end of the table,
 * not from the start of the file. ReadFile feeds a file to Parse, and Write lays out the same
 * fields in the same order, so a change to one needs the matching change in the other.
 */
#include "engine/AssetBundleFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include "engine/FileError.h"
#include "engine/TextTools.h"
#include "engine/WholeFile.h"

namespace engine {

namespace {

// Reads little-endian fields from a byte span, never past its end.
class BoundedReader {
 public:
  // Both arguments are kept as views, so the buffer and the origin text must outlive the reader.
  BoundedReader(std::span<const std::uint8_t> bytes, std::string_view origin) : bytes_(bytes), origin_(origin) {}

  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return bytes_.size() - offset_; }

  [[noreturn]] void Fail(const std::string& what) const {
    throw AssetBundleFormatError("Bad asset bundle " + std::string(origin_) + " at offset " +
                                 std::to_string(offset_) + ": " + what);
  }
  // The offset moves only after the check has passed, so the error gives the position where the
  // missing data should have begun.
  std::span<const std::uint8_t> Take(std::size_t count, const char* what) {
    if (count > remaining())
      Fail(std::string(what) + " needs " + std::to_string(count) + " bytes, " + std::to_string(remaining()) +
           " left");
    auto piece = bytes_.subspan(offset_, count);
    offset_ += count;
    return piece;
  }
  template <class T>
  T Number(const char* what) {
    auto piece = Take(sizeof(T), what);
    T value = 0;
    // Builds the number from its lowest byte up, whatever the byte order of the machine: 0x34 0x12
    // read as 16 bits gives 0x1234.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(piece[i]) << (8 * i));
    return value;
  }
  // A string is a 16-bit byte count followed by that many bytes without a terminator, so 02 00 75
  // 69 reads as "ui" and a count of zero gives an empty string.
  std::string String(const char* what) {
    const auto length = Number<std::uint16_t>(what);
    auto piece = Take(length, what);
    return std::string(piece.begin(), piece.end());
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::string_view origin_;
  std::size_t offset_ = 0;
};

class Writer {
 public:
  template <class T>
  void Number(T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void String(const std::string& text, const char* what) {
    // The length must fit its 16-bit prefix. Without this check a text of 65536 bytes would be
    // written with length 0, and a reader would take its bytes for the following fields.
    if (text.size() > std::numeric_limits<std::uint16_t>::max())
      throw AssetBundleFormatError(std::string(what) + " is longer than 65535 bytes: " + text.substr(0, 64) + "...");
    Number(static_cast<std::uint16_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  std::vector<std::uint8_t> bytes;
};

// Smallest encoded entry: empty name (2), kind (1), offset (4), size (4).
constexpr std::size_t kMinEntrySize = 11;
// An empty string still takes its 2-byte length.
constexpr std::size_t kMinStringSize = 2;

// Relies on Text being the lowest kind and Data the highest, with no gaps between them; a kind
// added outside that range must also move these bounds.
bool IsKnownKind(std::uint8_t kind) {
  return kind >= static_cast<std::uint8_t>(AssetKind::Text) && kind <= static_cast<std::uint8_t>(AssetKind::Data);
}


}  // namespace

AssetBundleFile AssetBundleFile::Parse(std::vector<std::uint8_t> bytes, std::string_view origin) {
  AssetBundleFile file;
  // The buffer moves into the result first, so the reader looks at the bytes that the file object
  // itself holds.
  file.bytes_ = std::move(bytes);
  BoundedReader reader(file.bytes_, origin);

  auto magic = reader.Take(kMagic.size(), "magic");
  if (!std::equal(magic.begin(), magic.end(), kMagic.begin())) reader.Fail("not an asset bundle (no \"QZAB\")");
  const auto version = reader.Number<std::uint16_t>("version");
  if (version != kVersion) reader.Fail("unsupported version " + std::to_string(version));
  // The flags are read only to step over them; their value has no effect.
  reader.Number<std::uint16_t>("flags");
  file.bundleName = reader.String("bundle name");

  const auto dependencyCount = reader.Number<std::uint16_t>("dependency count");
  // Each name takes at least 2 bytes, so a count of 1000 with fewer than 2000 bytes left is
  // refused before the loop starts.
  if (dependencyCount * kMinStringSize > reader.remaining()) reader.Fail("dependency count larger than the file");
  for (std::uint16_t i = 0; i < dependencyCount; ++i) file.dependencies.push_back(reader.String("dependency name"));

  const auto assetCount = reader.Number<std::uint32_t>("asset count");
  // This must precede the reserve, or a damaged count could request a huge allocation. With 110
  // bytes left, 110 / 11 allows at most 10 entries. Dividing also avoids a product that might
  // overflow.
  if (assetCount > reader.remaining() / kMinEntrySize) reader.Fail("asset count larger than the file");
  file.entries.reserve(assetCount);
  std::set<std::string, std::less<>> names;
  for (std::uint32_t i = 0; i < assetCount; ++i) {
    Entry entry;
    entry.name = reader.String("asset name");
    if (entry.name.empty()) reader.Fail("empty asset name");
    // Full names have to be unique because AssetBundle caches its decoded objects under them.
    if (!names.insert(entry.name).second) reader.Fail("asset \"" + entry.name + "\" listed twice");
    const auto kind = reader.Number<std::uint8_t>("asset kind");
    if (!IsKnownKind(kind)) reader.Fail("asset \"" + entry.name + "\" has unknown kind " + std::to_string(kind));
    entry.kind = static_cast<AssetKind>(kind);
    entry.offset = reader.Number<std::uint32_t>("asset offset");
    entry.size = reader.Number<std::uint32_t>("asset size");
    file.entries.push_back(std::move(entry));
  }

  file.dataStart_ = reader.offset();
  // The size of the data section is known only once the whole table has been read, so the ranges
  // are checked in a second pass.
  const std::uint64_t dataSize = reader.remaining();
  for (const Entry& entry : file.entries) {
    // The sum is formed in 64 bits: offset 4294967295 with size 2 would wrap to 1 in 32 bits and
    // pass. An empty asset may lie exactly at the end of the section.
    if (std::uint64_t{entry.offset} + entry.size > dataSize)
      reader.Fail("asset \"" + entry.name + "\" (offset " + std::to_string(entry.offset) + ", size " +
                  std::to_string(entry.size) + ") runs past the data section of " + std::to_string(dataSize) +
                  " bytes");
  }
  return file;
}

AssetBundleFile AssetBundleFile::ReadFile(const std::filesystem::path& path) {
  std::error_code error;
  std::optional<std::vector<std::uint8_t>> bytes = WholeFile::TryRead(path, WholeFile::kNoLimit, error);
  // An unreadable file raises the same exception type as a malformed one, so callers need to
  // handle just one.
  if (!bytes) throw AssetBundleFormatError("Cannot open asset bundle " + FileError::Describe(error.value(), path));
  return Parse(std::move(*bytes), path.string());
}

std::vector<std::uint8_t> AssetBundleFile::Write(const std::string& bundleName,
                                                 const std::vector<std::string>& dependencies,
                                                 const std::vector<Input>& assets) {
  // Both counts are checked before they are narrowed to their field widths below.
  if (dependencies.size() > std::numeric_limits<std::uint16_t>::max())
    throw AssetBundleFormatError("Too many dependencies for bundle " + bundleName);
  if (assets.size() > std::numeric_limits<std::uint32_t>::max())
    throw AssetBundleFormatError("Too many assets for bundle " + bundleName);
  Writer header;
  header.bytes.insert(header.bytes.end(), kMagic.begin(), kMagic.end());
  header.Number(kVersion);
  // Fills the flags field that Parse steps over.
  header.Number(std::uint16_t{0});
  header.String(bundleName, "Bundle name");
  header.Number(static_cast<std::uint16_t>(dependencies.size()));
  for (const auto& dependency : dependencies) header.String(dependency, "Dependency name");
  header.Number(static_cast<std::uint32_t>(assets.size()));

  std::set<std::string, std::less<>> names;
  std::uint64_t offset = 0;
  for (const Input& asset : assets) {
    if (asset.name.empty()) throw AssetBundleFormatError("Empty asset name in bundle " + bundleName);
    if (!names.insert(asset.name).second)
      throw AssetBundleFormatError("Asset \"" + asset.name + "\" given twice for bundle " + bundleName);
    // The check precedes the casts, so offset and size both fit 32 bits. Assets of 100 and 50
    // bytes get offsets 0 and 100, and the running total ends at 150.
    if (offset + asset.data.size() > std::numeric_limits<std::uint32_t>::max())
      throw AssetBundleFormatError("Bundle " + bundleName + " would be larger than 4 GiB");
    header.String(asset.name, "Asset name");
    header.Number(static_cast<std::uint8_t>(asset.kind));
    header.Number(static_cast<std::uint32_t>(offset));
    header.Number(static_cast<std::uint32_t>(asset.data.size()));
    offset += asset.data.size();
  }
  std::vector<std::uint8_t> bytes = std::move(header.bytes);
  bytes.reserve(bytes.size() + offset);
  // The data must follow in the order of the table, because the offsets were summed in that order.
  for (const Input& asset : assets) bytes.insert(bytes.end(), asset.data.begin(), asset.data.end());
  return bytes;
}

// The entry must belong to this file, since its range was checked against this buffer. The span
// points into the buffer and copies nothing, so it must not be used after the file is gone.
std::span<const std::uint8_t> AssetBundleFile::Data(const Entry& entry) const {
  return std::span<const std::uint8_t>(bytes_).subspan(dataStart_ + entry.offset, entry.size);
}

const AssetBundleFile::Entry* AssetBundleFile::Find(std::string_view name) const {
  // Full names are tried on all entries before any key. With "a/icon.png" listed ahead of "icon",
  // a search for "icon" returns the second entry. When several entries share a key, the first
  // listed wins.
  for (const Entry& entry : entries)
    if (entry.name == name) return &entry;
  for (const Entry& entry : entries)
    if (KeyOf(entry.name) == name) return &entry;
  return nullptr;
}

// Strips the folder and the last extension, so "ui/icon.small.png" becomes "icon.small".
std::string AssetBundleFile::KeyOf(std::string_view name) {
  const auto slash = name.find_last_of('/');
  std::string_view fileName = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const auto dot = fileName.find_last_of('.');
  // A dot in first place does not start an extension, so ".config" keeps its whole name instead of
  // becoming empty.
  if (dot != std::string_view::npos && dot > 0) fileName = fileName.substr(0, dot);
  return std::string(fileName);
}

AssetKind AssetBundleFile::KindOfFileName(std::string_view fileName) {
  // Lower case makes ".PNG" and ".png" equal. A name with another extension, or with none, falls
  // through to text.
  const std::string extension = TextTools::LowerAscii(std::filesystem::path(fileName).extension().string());
  if (extension == ".png") return AssetKind::Texture;
  if (extension == ".sprite") return AssetKind::Sprite;
  if (extension == ".wav") return AssetKind::AudioClip;
  if (extension == ".prefab") return AssetKind::SceneTemplate;
  if (extension == ".asset") return AssetKind::Data;
  return AssetKind::Text;
}

const char* AssetBundleFile::KindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Text: return "text";
    case AssetKind::Texture: return "texture";
    case AssetKind::Sprite: return "sprite";
    case AssetKind::AudioClip: return "audio clip";
    case AssetKind::SceneTemplate: return "scene template";
    case AssetKind::Data: return "data asset";
  }
  // Reached only for a value that matches none of the cases above.
  return "unknown";
}

}  // namespace engine
