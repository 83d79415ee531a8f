#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/WholeFile.h"

// File writing shared by the qzpack commands.
namespace qzpack {

// Writes bytes to out through a unique temporary name renamed when complete,
// creating out's folder first.
inline void WriteFile(const std::filesystem::path& out, const std::vector<std::uint8_t>& bytes) {
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path());
  engine::WholeFile::Write(out, bytes);
}

}  // namespace qzpack
