// The client settings file: any text either parses or throws SettingsError,
// and a parsed file can be validated and described.
#include <cstddef>
#include <cstdint>
#include <string>

#include "download/ClientSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    qz::ClientSettings settings = qz::ClientSettings::Parse(text, "fuzz.json");
    (void)settings.Describe();
    settings.caFile.clear();  // no file system look-ups for fuzzed names
    settings.Validate();
  } catch (const qz::SettingsError&) {
  }
  return 0;
}
