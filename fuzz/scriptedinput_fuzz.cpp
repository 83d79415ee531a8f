// Scripted input files (qzclient run --input): any bytes either give events
// or throw std::runtime_error naming the line, never a crash.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "engine/ui/ScriptedInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    auto events = engine::ui::ScriptedInput::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& event : events)
      if (event.frame < 0) __builtin_trap();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
