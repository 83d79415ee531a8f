// Feeds outside bytes to the asset bundle reader and decodes every asset it
// accepts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/AssetBundle.h"
#include "engine/AssetBundleFile.h"
#include "engine/Debug.h"

// Parsing comes first and a format error ends the run, so only input that Parse accepts reaches
// the full load, decode and unload.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    auto file = engine::AssetBundleFile::Parse(std::vector<std::uint8_t>(data, data + size), "fuzz");
    for (const auto& entry : file.entries) {
      auto bytes = file.Data(entry);
      // Touching the last byte lets a sanitizer notice an entry that reaches past its data.
      if (!bytes.empty()) (void)bytes.back();
    }
  } catch (const engine::AssetBundleFormatError&) {
    return 0;
  }
  if (auto bundle = engine::AssetBundle::LoadFromMemory(std::vector<std::uint8_t>(data, data + size), "fuzz")) {
    bundle->LoadAllAssets();
    bundle->Unload(true);
  }
  return 0;
}
