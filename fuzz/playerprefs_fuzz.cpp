// The preferences file: any bytes open as a store (an unreadable file is an
// empty one), every typed read gives a value or its fallback, and a saved
// store opens again with the same values.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/PlayerPrefs.h"

namespace {

// A folder on tmpfs for this process, removed when the fuzzer exits.
struct ScratchFolder {
  std::filesystem::path path = std::filesystem::path("/dev/shm") / ("qz-fuzz-prefs-" + std::to_string(getpid()));
  ScratchFolder() { std::filesystem::create_directories(path); }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::filesystem::path& Folder() {
  static const ScratchFolder folder;
  return folder.path;
}

const char* const kKeys[] = {"", "a", "b", "key", "0", "volume", "name"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = Folder() / "prefs.json";
  const auto other = Folder() / "other.json";
  // Away from the file first: opening a store saves the one before it.
  engine::PlayerPrefs::Open(other);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  engine::PlayerPrefs::Open(file);
  std::string before;
  for (const char* key : kKeys) {
    before += std::to_string(engine::PlayerPrefs::GetInt(key, -7)) + "|";
    before += std::to_string(engine::PlayerPrefs::GetFloat(key, -7.5f)) + "|";
    before += engine::PlayerPrefs::GetString(key, "fallback") + "|";
    before += engine::PlayerPrefs::HasKey(key) ? "1|" : "0|";
  }
  engine::PlayerPrefs::Save();
  engine::PlayerPrefs::Open(other);
  engine::PlayerPrefs::Open(file);
  std::string after;
  for (const char* key : kKeys) {
    after += std::to_string(engine::PlayerPrefs::GetInt(key, -7)) + "|";
    after += std::to_string(engine::PlayerPrefs::GetFloat(key, -7.5f)) + "|";
    after += engine::PlayerPrefs::GetString(key, "fallback") + "|";
    after += engine::PlayerPrefs::HasKey(key) ? "1|" : "0|";
  }
  if (before != after) __builtin_trap();
  return 0;
}
