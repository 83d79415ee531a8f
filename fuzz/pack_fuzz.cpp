// Feeds arbitrary bytes to the pack header parser and the member reader. The
// members are decompressed in memory; every destination must be a plain file
// directly inside the destination folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "compression/ByteSource.h"
#include "compression/CompressBase.h"
#include "compression/CompressError.h"
#include "compression/LZ4StreamReader.h"
#include "compression/ZPackHeader.h"

namespace {

const std::string kFolder = "/nonexistent-fuzz-folder";

class MemoryCodec final : public qz::CompressBase {
 public:
  bool Compress(const std::filesystem::path&, const std::filesystem::path&) override { return false; }
  bool Compress(std::span<const std::uint8_t>, const std::filesystem::path&) override { return false; }
  std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> data) override {
    qz::MemorySource source(data);
    qz::LZ4StreamReader reader(source);
    std::vector<std::uint8_t> out;
    reader.ReadToEnd(out);
    return out;
  }
  bool DecompressCheck(std::span<const std::uint8_t> data, const std::filesystem::path& saveFilePath) override {
    if (saveFilePath.parent_path() != std::filesystem::path(kFolder)) __builtin_trap();
    std::string name = saveFilePath.filename().string();
    if (name == "." || name == ".." || name.find('\0') != std::string::npos) __builtin_trap();
    try {
      Decompress(data);
      return true;
    } catch (const qz::CompressError&) {
      return false;
    }
  }
  qz::TaskBody Decompress(std::vector<std::uint8_t>, std::filesystem::path) override { return {}; }
  qz::TaskBody Decompress(std::filesystem::path, std::filesystem::path) override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  qz::ZPackHeader header;
  for (int off : {0, 1, 3}) {
    if (static_cast<std::size_t>(off) > size) break;
    header.ReadInfos(input, off, static_cast<int>(size) - off);
  }
  static MemoryCodec codec;
  try {
    codec.DataReadAndDeCompressTest(input, kFolder);
  } catch (const qz::CompressError&) {
  }
  if (codec.GetDecompressProgress() != 0.0f) __builtin_trap();  // cleared after every pack
  return 0;
}
