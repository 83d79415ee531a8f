// The bitmap side of the texture manager: bitmaps kept undecoded, their bands
// (pages) decoded one at a time, and each page exported once per run below
// the user's desktop folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "engine/Debug.h"
#include "engine/FileError.h"
#include "engine/Texture2D.h"
#include "textures/TextureManager.h"

namespace qz {
namespace {

// An empty optional means no folder was set and DesktopFolder has to find one itself.
std::optional<std::filesystem::path>& DesktopOverride() {
  static std::optional<std::filesystem::path> folder;
  return folder;
}

// Gives an empty string when the command cannot be run or prints nothing; DesktopFolder then falls
// back to HOME.
std::string AskXdgDesktop() {
  std::string answer;
  if (FILE* pipe = ::popen("xdg-user-dir DESKTOP 2>/dev/null", "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) answer += buffer;
    ::pclose(pipe);
  }
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  return answer;
}

// Writes the low byte first, as BMP files require: 0x4D42 becomes 42 4D, the letters "BM".
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A name that is one plain folder or file name.
bool IsPlainName(const std::string& name) {
  // Slashes and dot names could lead out of the export folder, and a zero byte would cut the name
  // short in c_str(). An empty name passes; GenerateSinglePic then adds no folder for it.
  return name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// Closes a file descriptor when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(-1); }
  // Copying is disabled because two owners would close the same descriptor twice.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Hands the descriptor over without closing it, which lets WriteBeneath close the file itself
  // and check the result.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Reads errno, so it must be called before anything else can change it.
[[noreturn]] void Fail(const std::filesystem::path& path) {
  throw PageExportError("Page export failed: " + engine::FileError::Describe(errno, path));
}

[[noreturn]] void FailAndRemove(int dir, const std::string& temporary, const std::filesystem::path& path) {
  // unlinkat may overwrite errno, so the value is saved to report the failure that led here.
  int error = errno;
  ::unlinkat(dir, temporary.c_str(), 0);
  errno = error;
  Fail(path);
}

// Writes root/folders.../fileName without following a symbolic link below
// root: folders are opened one by one refusing links, and the file is written
// under a unique temporary name, then renamed into place.
void WriteBeneath(const std::filesystem::path& root, const std::vector<std::string>& folders,
                  const std::string& fileName, std::span<const std::uint8_t> bytes) {
  std::error_code ignored;
  // The error can be ignored because the open below fails and reports if the folder is not there.
  std::filesystem::create_directories(root, ignored);
  std::filesystem::path path = root;
  Descriptor dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) Fail(root);
  for (const std::string& folder : folders) {
    path /= folder;
    // An existing entry is fine, as earlier pages create the same folders; the openat below still
    // refuses it if it is a link or not a directory.
    if (::mkdirat(dir.get(), folder.c_str(), 0755) != 0 && errno != EEXIST) Fail(path);
    int next = ::openat(dir.get(), folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) Fail(path);
    // Steps down one level and closes the parent, so the next mkdirat and openat are relative to
    // the folder just opened.
    dir.Reset(next);
  }
  // The process id separates running programs and the counter separates writes within one, giving
  // names such as ".map_1.bmp.4321.0.tmp".
  static std::atomic<unsigned> counter{0};
  std::string temporary = "." + fileName + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
  path /= fileName;
  // O_EXCL makes this fail on an existing file instead of writing into it.
  Descriptor file(::openat(dir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (file.get() < 0) Fail(path);
  std::size_t written = 0;
  while (written < bytes.size()) {
    // write may take fewer bytes than offered, so the loop goes on from the count reached. An
    // interrupted call is repeated, and a result of 0 counts as failure so that the loop cannot
    // spin forever.
    ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) FailAndRemove(dir.get(), temporary, path);
    written += static_cast<std::size_t>(n);
  }
  // close can report a delayed write error, so it is checked before the rename. Release keeps the
  // destructor from closing the descriptor a second time.
  if (::close(file.Release()) != 0) FailAndRemove(dir.get(), temporary, path);
  // Renaming within one folder is atomic: a reader sees the old file or the complete new one, not
  // a partial page.
  if (::renameat(dir.get(), temporary.c_str(), dir.get(), fileName.c_str()) != 0)
    FailAndRemove(dir.get(), temporary, path);
}

// A BMP file of one band: the headers of the source with the band's height,
// its masks and palette, then the band's bytes.
std::vector<std::uint8_t> PageFile(const SimpleBmpData& d, std::int32_t rowsPerBand,
                                   std::span<const std::uint8_t> band) {
  const bool bitFields = d.info.compressionMethod == BMPComressionMode::BI_BITFIELDS;
  const bool alphaBitFields = d.info.compressionMethod == BMPComressionMode::BI_ALPHABITFIELDS;
  // Three 4-byte colour masks make 12 bytes; the alpha mask brings them to 16.
  const std::uint32_t maskBytes = alphaBitFields ? 16 : bitFields ? 12 : 0;
  const std::size_t paletteEntries = d.palette ? d.palette->size() : 0;
  // The pixels follow the palette directly, whatever gap the source had.
  const std::uint64_t pixelStart = 14 + d.info.size + maskBytes + 4 * paletteEntries;
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(pixelStart) + band.size());
  PutU16(out, d.header.magic);
  PutU32(out, static_cast<std::uint32_t>(pixelStart + band.size()));
  PutU32(out, d.header.reserved);
  // With a 40-byte info header and no masks or palette this is 14 + 40 = 54; a palette of 256
  // entries adds 1024 and gives 1078.
  PutU32(out, static_cast<std::uint32_t>(pixelStart));
  const BitmapInfoHeader& info = d.info;
  PutU32(out, info.size);
  PutU32(out, static_cast<std::uint32_t>(info.width));
  // A top-down source (negative height) stays top-down.
  PutU32(out, static_cast<std::uint32_t>(info.height < 0 ? -rowsPerBand : rowsPerBand));
  PutU16(out, info.nColorPlanes);
  PutU16(out, info.nBitsPerPixel);
  PutU32(out, static_cast<std::uint32_t>(info.compressionMethod));
  PutU32(out, info.rawImageSize);
  PutU32(out, static_cast<std::uint32_t>(info.xPPM));
  PutU32(out, static_cast<std::uint32_t>(info.yPPM));
  PutU32(out, info.nPaletteColors);
  PutU32(out, info.nImportantColors);
  if (maskBytes) {
    PutU32(out, d.rMask);
    PutU32(out, d.gMask);
    PutU32(out, d.bMask);
    if (alphaBitFields) PutU32(out, d.aMask);
  }
  for (std::size_t i = 0; i < paletteEntries; ++i) {
    const engine::Color32& c = (*d.palette)[i];
    // BMP palettes store blue first, so the channels are written in that order.
    out.insert(out.end(), {c.b, c.g, c.r, c.a});
  }
  out.insert(out.end(), band.begin(), band.end());
  return out;
}

// Division rounds down: 1000 rows in 3 pages give 333 per band, and the last row belongs to none.
// More pages than rows give 0, which DecodeBand answers with an empty result.
std::int64_t RowsPerBand(const SimpleBmpData& d, int page) { return page > 0 ? d.height / page : 0; }

// The RGB24 bytes of band start of page bands; empty when the band lies
// outside the kept rows.
std::vector<std::uint8_t> DecodeBand(const SimpleBmpData& d, int start, int page) {
  const std::int64_t rows = RowsPerBand(d, page);
  const std::uint64_t rowLength = BMPLoader::RowLength(d);
  if (rows <= 0 || start < 0 || start >= page) return {};
  // Byte offset of the band: band 2 with 100 rows of 300 bytes starts at 60000. The product is
  // taken in 64 bits to avoid int overflow.
  const std::uint64_t first = static_cast<std::uint64_t>(start) * static_cast<std::uint64_t>(rows) * rowLength;
  // subspan with an offset beyond the data is undefined, so such a band is answered here.
  if (first > d.picData.size()) return {};
  return BMPLoader::DecodeRows(d, std::span(d.picData).subspan(static_cast<std::size_t>(first)), rows);
}

}  // namespace

// This and the three readers below make the same DecodeBand call, so the choice among them does
// not affect the bytes returned.
std::vector<std::uint8_t> TextureManager::Read32Bitbytes(const SimpleBmpData& bmpData, int start, int page) {
  return DecodeBand(bmpData, start, page);
}
std::vector<std::uint8_t> TextureManager::Read24Bitbytes(const SimpleBmpData& bmpData, int start, int page) {
  return DecodeBand(bmpData, start, page);
}
std::vector<std::uint8_t> TextureManager::Read16Bitbytes(const SimpleBmpData& bmpData, int start, int page) {
  return DecodeBand(bmpData, start, page);
}
std::vector<std::uint8_t> TextureManager::ReadIndexBytes(const SimpleBmpData& bmpData, int start, int page) {
  return DecodeBand(bmpData, start, page);
}

std::vector<std::uint8_t> TextureManager::GetSinglePicData(const SimpleBmpData& info,
                                                           std::span<const std::uint8_t> data, int start, int page) {
  if (page <= 0 || start < 0) return {};
  const std::uint64_t first =
      static_cast<std::uint64_t>(start) * static_cast<std::uint64_t>(RowsPerBand(info, page)) * BMPLoader::RowLength(info);
  if (first >= data.size()) return {};
  // With 6 rows of 100 bytes in 3 pages, band 1 starts at 200 and has min(600 / 3, 600 - 200) =
  // 200 bytes. The second limit keeps the copy inside data.
  const std::size_t length = std::min<std::size_t>(data.size() / static_cast<std::size_t>(page),
                                                   data.size() - static_cast<std::size_t>(first));
  auto begin = data.begin() + static_cast<std::ptrdiff_t>(first);
  return {begin, begin + static_cast<std::ptrdiff_t>(length)};
}

std::filesystem::path TextureManager::DesktopFolder() {
  if (DesktopOverride()) return *DesktopOverride();
  // Initialised once, so the external command runs at most once and later changes to HOME have no
  // effect.
  static const std::filesystem::path folder = [] {
    std::filesystem::path answer = AskXdgDesktop();
    if (answer.is_absolute()) return answer;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / "Desktop";
  }();
  return folder;
}

// Affects pages written from now on; those already noted in bmpImages are not exported again.
void TextureManager::SetDesktopFolder(std::filesystem::path folder) { DesktopOverride() = std::move(folder); }

void TextureManager::GenerateSinglePic(const SimpleBmpData& bmpData, int idx, int page) {
  // Numbers run against the band index: with 3 pages, band 0 is "_3" and band 2 is "_1".
  const std::string key = "/" + bmpData.name + "_" + std::to_string(page - idx);
  if (bmpImages.contains(key)) return;
  if (!IsPlainName(bmpData.name)) throw PageExportError("Page export refused for the picture name " + bmpData.name);
  std::vector<std::string> folders{"Texture"};
  if (!bmpData.name.empty()) folders.push_back(bmpData.name);
  auto band = GetSinglePicData(bmpData, bmpData.picData, idx, page);
  auto file = PageFile(bmpData, static_cast<std::int32_t>(RowsPerBand(bmpData, page)), band);
  WriteBeneath(DesktopFolder(), folders, key.substr(1) + ".bmp", file);
  // Noted after the write has succeeded, so a page whose export threw is tried again on the next
  // call.
  bmpImages[key] = key;
}

std::shared_ptr<SimpleBmpData> TextureManager::GetSimpleBmpData(ETextureUseType, const std::string& name) {
  if (auto kept = simpleTextureDatas.find(name); kept != simpleTextureDatas.end()) return kept->second.imageData;
  auto info = bmpInfos.find(name);
  if (info == bmpInfos.end()) {
    engine::Debug::LogError("Get BmpData Fail !! " + name + " Not Found");
    return nullptr;
  }
  auto data = BmpLoader->LoadSimpleBmpData(ReadPackBytes(bmpStream, info->second));
  // A failed decode is not remembered, so the next request reads the pack again.
  if (!data) return nullptr;
  // GenerateSinglePic builds the folder and file names from this.
  data->name = name;
  simpleTextureDatas[name] = SimpleTextureData{data};
  return data;
}

void TextureManager::DrawSimpleBmp(engine::Texture2D* texture, const std::shared_ptr<SimpleBmpData>& bmpData,
                                   int start, int page) {
  if (!bmpData) return;
  // Runs through the pages before decoding, so a PageExportError leaves the texture untouched.
  // Later calls find the keys in bmpImages and write nothing.
  for (int idx = 0; idx < page; ++idx) GenerateSinglePic(*bmpData, idx, page);
  std::vector<std::uint8_t> band;
  switch (bmpData->bitsPerPixel) {
    case 24: band = Read24Bitbytes(*bmpData, start, page); break;
    case 32: band = Read32Bitbytes(*bmpData, start, page); break;
    case 16: band = Read16Bitbytes(*bmpData, start, page); break;
    default: band = ReadIndexBytes(*bmpData, start, page);
  }
  DrawTexture(texture, band);
}

void TextureManager::DrawTexture(engine::Texture2D* texture, std::span<const std::uint8_t> rawData) {
  if (!texture) throw engine::TextureError("DrawTexture: no texture to draw into");
  texture->LoadRawTextureData(rawData);
  texture->Apply();
}

}  // namespace qz
