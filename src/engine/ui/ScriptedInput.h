#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/ui/InputEvent.h"

namespace engine::ui {

// A scripted input file (qzclient run --input FILE): one JSON object per line,
//   {"frame": N, "type": "down"|"up"|"move"|"scroll"|"key"|"text",
//    "x": ..., "y": ..., "button": ..., "key": ..., "text": ...}
// with screen coordinates from the bottom left. Blank lines are skipped.
class ScriptedInput {
 public:
  // Throws std::runtime_error naming the file and line of a bad line.
  static std::vector<InputEvent> Parse(std::string_view lines, std::string_view where = "input");
  static std::vector<InputEvent> LoadFile(const std::filesystem::path& path);
  // Hands every event to the event system, to be delivered in its frame.
  static void Feed(const std::vector<InputEvent>& events);
};

}  // namespace engine::ui
