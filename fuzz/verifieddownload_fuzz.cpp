// The checked road of a download: a body that claims to be an LZ4 stream is
// installed only when it decompresses to exactly the listed length and MD5,
// and a failure leaves nothing behind; list lines and names pass the bounds
// without a crash.
//
// Input: 4 bytes of listed length (little-endian; 0xFFFFFFFF: none), 1 flag
// byte (bit 0: list the MD5 of the first 64 bytes of the stream, so that
// both a match and a mismatch are reached), then the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "compression/VerifiedInstall.h"
#include "download/DownloadLimits.h"
#include "engine/Hash.h"
#include "engine/SafeFile.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Root() {
  static const fs::path root = [] {
    fs::path folder = fs::temp_directory_path() / ("qz-fuzz-verified-" + std::to_string(::getpid()));
    fs::create_directories(folder / "ETCJmg");
    return folder;
  }();
  return root;
}

bool FolderHoldsOnly(const fs::path& folder, std::size_t entries) {
  std::size_t found = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++found;
  return found == entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const qz::DownloadLimits& limits = qz::DownloadLimits::Current();
  if (limits.CheckLine(text).empty() != (text.size() <= limits.maxListLineBytes)) std::abort();
  (void)limits.CheckName(text);

  if (size < 5) return 0;
  std::uint32_t listed = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
                         static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
  std::span<const std::uint8_t> stream(data + 5, size - 5);
  qz::ExpectedFile expected;
  if (listed != 0xFFFFFFFFu) expected.length = listed % (8u << 20);
  if (data[4] & 1) expected.md5 = engine::Hash::ToHex(engine::Hash::MD5(stream.first(std::min<std::size_t>(64, stream.size()))));

  static std::vector<std::uint8_t> buffer(1 << 16);
  const fs::path destination = Root() / "ETCJmg/a.jmg";
  qz::InstallResult result = qz::VerifiedInstall::Run(stream, Root(), "ETCJmg/a.jmg", expected, buffer, {});
  if (result.ok()) {
    if (!fs::exists(destination) || fs::file_size(destination) != result.length) std::abort();
    if (expected.length && result.length != *expected.length) std::abort();
    if (expected.md5 && engine::Hash::ToHex(engine::Hash::MD5File(destination)) != *expected.md5) std::abort();
    fs::remove(destination);
  } else if (fs::exists(destination) || result.message.empty()) {
    std::abort();
  }
  // No temporary file is ever left behind.
  if (!FolderHoldsOnly(Root() / "ETCJmg", 0)) std::abort();
  return 0;
}
