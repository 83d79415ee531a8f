#include "compression/CompressManager.h"

#include "compression/LZ4Compress.h"

namespace qz {

std::unique_ptr<CompressBase> CompressManager::_compressBase;

CompressBase& CompressManager::codec() {
  if (!_compressBase) _compressBase = std::make_unique<LZ4Compress>();
  return *_compressBase;
}

void CompressManager::DataReadAndDeCompressTest(std::span<const std::uint8_t> data, const std::string& savePath) {
  codec().DataReadAndDeCompressTest(data, savePath);
}

bool CompressManager::Compress(const std::filesystem::path& openPath, const std::filesystem::path& savePath) {
  return codec().Compress(openPath, savePath);
}

bool CompressManager::Compress(std::span<const std::uint8_t> data, const std::filesystem::path& savePath) {
  return codec().Compress(data, savePath);
}

std::vector<std::uint8_t> CompressManager::Decompress(std::span<const std::uint8_t> data) {
  return codec().Decompress(data);
}

bool CompressManager::DecompressCheck(std::span<const std::uint8_t> data, const std::filesystem::path& savePath) {
  return codec().DecompressCheck(data, savePath);
}

float CompressManager::decompressProgress() { return codec().GetDecompressProgress(); }

void CompressManager::Dispose() {
  if (_compressBase) _compressBase->Dispose();
  _compressBase.reset();
}

}  // namespace qz
