/*
 * Forwards each call to one shared codec, held in a static shared_ptr and built as an LZ4Compress
 * when first asked for. The plain calls return the codec's result directly, while the task
 * versions are coroutines that yield the codec's own task as a nested body.
 */
#include "compression/CompressManager.h"

#include "compression/LZ4Compress.h"

namespace qz {

std::shared_ptr<CompressBase> CompressManager::_compressBase;

// The reference stays valid only while something owns the codec, so fetch it again after Dispose
// rather than keeping it.
CompressBase& CompressManager::codec() {
  if (!_compressBase) _compressBase = std::make_shared<LZ4Compress>();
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

void CompressManager::Dispose() { _compressBase.reset(); }

// The parameters are taken by value so that the coroutine frame owns them across suspensions; a
// reference could outlive the caller's argument.
TaskBody CompressManager::DataReadAndDecompress(std::vector<std::uint8_t> data) {
  co_yield codec().DataReadAndDeCompress(std::move(data));
}

TaskBody CompressManager::Decompress(std::vector<std::uint8_t> data, std::filesystem::path savePath) {
  co_yield codec().Decompress(std::move(data), std::move(savePath));
}

TaskBody CompressManager::Decompress(std::filesystem::path openPath, std::filesystem::path savePath) {
  co_yield codec().Decompress(std::move(openPath), std::move(savePath));
}

}  // namespace qz
