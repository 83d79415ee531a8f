/*
 * Turns lines of JSON into input events and passes them on to the event system. LoadFile reads the
 * whole file within a size limit and gives it to Parse, which checks one line at a time; Feed is a
 * separate step for the caller. The first bad line throws, so no events come back from a partly
 * valid script.
 */
#include "engine/ui/ScriptedInput.h"

#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/WholeFile.h"
#include "engine/ui/EventSystem.h"

namespace engine::ui {
namespace {

constexpr std::size_t kMaxFileBytes = 64 * 1024 * 1024;

InputEvent::Type TypeNamed(const std::string& name, const std::string& where) {
  if (name == "down") return InputEvent::Type::Down;
  if (name == "up") return InputEvent::Type::Up;
  if (name == "move") return InputEvent::Type::Move;
  if (name == "scroll") return InputEvent::Type::Scroll;
  if (name == "key") return InputEvent::Type::Key;
  if (name == "text") return InputEvent::Type::Text;
  throw std::runtime_error(where + ": unknown event type '" + name + "'");
}

InputEvent ParseLine(const std::string& line, const std::string& where) {
  nlohmann::json object;
  try {
    object = nlohmann::json::parse(line);
  } catch (const nlohmann::json::exception& error) {
    throw std::runtime_error(where + ": not JSON (" + error.what() + ")");
  }
  if (!object.is_object()) throw std::runtime_error(where + ": not a JSON object");
  auto number = [&](const char* name, double fallback) {
    // contains has to come first: operator[] on a non-const JSON object would insert a null for a
    // missing key. A key that is present but null is not a number, so it throws instead of taking
    // the fallback.
    if (!object.contains(name)) return fallback;
    if (!object[name].is_number()) throw std::runtime_error(where + ": \"" + name + "\" must be a number");
    return object[name].get<double>();
  };
  auto text = [&](const char* name) {
    if (!object.contains(name)) return std::string();
    if (!object[name].is_string()) throw std::runtime_error(where + ": \"" + name + "\" must be a string");
    return object[name].get<std::string>();
  };
  if (!object.contains("type") || !object["type"].is_string())
    throw std::runtime_error(where + ": \"type\" is missing");
  InputEvent event;
  double frame = number("frame", -1);
  // The fallback of -1 makes a missing frame fail here too. The range is tested before the cast,
  // since converting a double that does not fit an int is undefined; 2.5 casts to 2, differs and
  // is refused.
  if (frame < 0 || frame > 1e9 || frame != static_cast<double>(static_cast<int>(frame)))
    throw std::runtime_error(where + ": \"frame\" must be a whole number of 0 or more");
  event.frame = static_cast<int>(frame);
  event.type = TypeNamed(object["type"].get<std::string>(), where);
  event.position = {static_cast<float>(number("x", 0)), static_cast<float>(number("y", 0))};
  double button = number("button", 0);
  if (button != 0 && button != 1 && button != 2) throw std::runtime_error(where + ": \"button\" must be 0, 1 or 2");
  event.button = static_cast<int>(button);
  event.key = text("key");
  event.text = text("text");
  if (event.type == InputEvent::Type::Key && event.key.empty())
    throw std::runtime_error(where + ": a key event needs \"key\"");
  return event;
}

}  // namespace

std::vector<InputEvent> ScriptedInput::Parse(std::string_view lines, std::string_view where) {
  std::vector<InputEvent> events;
  std::istringstream in{std::string(lines)};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank lines count too, so the number in an error matches the file: a bad object after two
    // blank lines is reported as input:3 under the default name.
    ++number;
    // A carriage return counts as blank, so an empty line with Windows line ends is skipped and
    // not parsed.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    events.push_back(ParseLine(line, std::string(where) + ":" + std::to_string(number)));
  }
  return events;
}

std::vector<InputEvent> ScriptedInput::LoadFile(const std::filesystem::path& path) {
  std::error_code error;
  std::optional<std::string> content = WholeFile::TryReadText(path, kMaxFileBytes, error);
  if (error == std::errc::file_too_large) throw std::runtime_error("input file " + path.string() + " is too large");
  if (!content) throw std::runtime_error("input file " + path.string() + " cannot be read");
  return Parse(*content, path.string());
}

void ScriptedInput::Feed(const std::vector<InputEvent>& events) {
  for (const auto& event : events) EventSystem::Feed(event);
}

}  // namespace engine::ui
