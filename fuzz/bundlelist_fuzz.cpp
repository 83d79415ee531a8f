// The bundle lists from the update server: any text either parses or throws
// std::runtime_error, and a parsed list survives its own written form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "download/BundleContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qz::BundleContainer list;
  try {
    list = qz::BundleContainer::FromJsonText(text, "fuzz");
  } catch (const std::runtime_error&) {
    return 0;
  }
  for (const auto& [name, info] : list.bundles) {
    if (list.Find(name) != &info) std::abort();
    (void)info.size32();
  }
  if (qz::BundleContainer::FromJsonText(list.ToJsonText(), "written") != list) std::abort();
  return 0;
}
