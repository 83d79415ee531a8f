// Label texts from scripts and content: any bytes (bad UTF-8, broken
// mark-up) lay out into four vertices per character in a small box, never a
// crash. Uses the default font when it is installed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/ui/Font.h"
#include "engine/ui/TextGenerator.h"
#include "engine/ui/TextMarkup.h"

namespace {

std::shared_ptr<engine::ui::Font> DefaultFont() {
  try {
    return engine::ui::Font::GetDefault();
  } catch (const engine::ui::FontError&) {
    return nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto font = DefaultFont();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto marked = engine::ui::TextMarkup::Parse(text, true);
  if (!font || size > 4096) return 0;
  engine::ui::TextGenerationSettings settings;
  settings.font = font;
  settings.fontSize = 12 + static_cast<int>(size % 20);
  settings.rect = {0, 0, 120, 60};
  settings.resizeTextForBestFit = size % 3 == 0;
  engine::ui::TextGenerator generator;
  generator.Populate(text, settings);
  if (generator.verts().size() > marked.size() * 4 || generator.verts().size() % 4 != 0) __builtin_trap();
  return 0;
}
