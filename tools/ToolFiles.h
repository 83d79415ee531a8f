#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "compression/ByteSink.h"
#include "engine/FileError.h"

// File reading and writing shared by the qzpack commands.
namespace qzpack {

// The file's bytes, at most limit of them; throws naming the file when it
// cannot be opened or read.
inline std::vector<std::uint8_t> ReadWhole(const std::filesystem::path& path, std::size_t limit = SIZE_MAX) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) throw std::runtime_error("cannot read " + engine::FileError::Describe(errno, path));
  std::vector<std::uint8_t> bytes;
  char buffer[65536];
  while (bytes.size() < limit &&
         stream.read(buffer, static_cast<std::streamsize>(std::min(sizeof buffer, limit - bytes.size())))) {
    bytes.insert(bytes.end(), buffer, buffer + stream.gcount());
  }
  bytes.insert(bytes.end(), buffer, buffer + stream.gcount());
  if (stream.bad()) throw std::runtime_error("cannot read " + engine::FileError::Describe(errno, path));
  return bytes;
}

// Writes bytes to out through a temporary name renamed when complete,
// creating out's folder first.
inline void WriteFile(const std::filesystem::path& out, const std::vector<std::uint8_t>& bytes) {
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path());
  qz::FileSink sink(out);
  sink.Write(bytes);
  sink.Commit();
}

}  // namespace qzpack
