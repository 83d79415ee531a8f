// Resource packs from the update server, through the real unpacking road:
// the header parser, then CompressManager's LZ4 codec writing the members
// into a data folder on tmpfs, both as the one-call form and as the task the
// web loader runs (stepped on the frame loop until it ends). Whatever the
// bytes, the task ends, every file written is a plain file directly inside
// the data folder with a member's name, and the progress is cleared.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "compression/CompressError.h"
#include "compression/CompressManager.h"
#include "compression/ZPackHeader.h"
#include "engine/Application.h"
#include "engine/FrameLoop.h"
#include "tasks/Coroutines.h"

namespace {

namespace fs = std::filesystem;

// A folder on tmpfs for this process, removed when the fuzzer exits.
struct ScratchFolder {
  fs::path path = fs::path("/dev/shm") / ("qz-fuzz-pack-" + std::to_string(getpid()));
  ScratchFolder() {
    fs::create_directories(path);
    engine::Application::SetPersistentDataPath(path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const fs::path& DataFolder() {
  static const ScratchFolder folder;
  return folder.path;
}

bool IsMemberFile(const fs::directory_entry& entry) {
  std::string name = entry.path().filename().string();
  return entry.is_regular_file() && !entry.is_symlink() &&
         (name.ends_with(".unity3d") || name == "ResourceList.dat");
}

// Checks what the unpacking left and empties the folder for the next input.
void CheckAndEmpty(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!IsMemberFile(entry)) __builtin_trap();
    fs::remove_all(entry.path());
  }
}

void UnpackAsTask(const std::vector<std::uint8_t>& pack) {
  engine::FrameLoop loop;
  auto task = qz::Coroutines::Start(qz::CompressManager::DataReadAndDecompress(pack));
  // A member writes at most 1000000 bytes a frame; a pack of at most 1 MiB
  // ends well within this many frames.
  for (int frame = 0; frame < 20000 && !task->ended(); ++frame) loop.Step();
  if (!task->ended()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& folder = DataFolder();
  std::span<const std::uint8_t> input(data, size);
  qz::ZPackHeader header;
  for (int off : {0, 1, 3}) {
    if (static_cast<std::size_t>(off) > size) break;
    header.ReadInfos(input, off, static_cast<int>(size) - off);
  }

  try {
    qz::CompressManager::DataReadAndDeCompressTest(input, folder.string() + "/");
  } catch (const qz::CompressError&) {
  }
  if (qz::CompressManager::decompressProgress() != 0.0f) __builtin_trap();
  CheckAndEmpty(folder);

  UnpackAsTask(std::vector<std::uint8_t>(data, data + size));
  if (qz::CompressManager::decompressProgress() != 0.0f) __builtin_trap();
  CheckAndEmpty(folder);
  return 0;
}
