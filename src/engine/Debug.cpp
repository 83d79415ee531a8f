/*
 * Escapes the control bytes of a message, prints it to stderr if the level lets its type through,
 * then hands it to the listeners whatever the level. The level, the listeners and the next id sit
 * in one state behind one mutex. Write holds that mutex while it prints and while the listeners
 * run, so a listener must not call back into Debug.
 */
#include "engine/Debug.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>

namespace engine {
namespace {

struct LogState {
  std::mutex mutex;
  LogType level = LogType::Error;
  std::map<int, Debug::Listener> listeners;
  int nextId = 1;
};

LogState& State() {
  static LogState state;
  return state;
}

const char* Prefix(LogType type) {
  switch (type) {
    case LogType::Error: return "error: ";
    case LogType::Warning: return "warning: ";
    case LogType::Info: return "";
    case LogType::Exception: return "exception: ";
  }
  return "";
}

bool Shown(LogType type, LogType level) {
  // Not a comparison of enum values: Exception is 3, so a test of type <= level would silence it.
  if (type == LogType::Exception || type == LogType::Error) return true;
  if (type == LogType::Warning) return level != LogType::Error;
  return level == LogType::Info;
}

// Bytes from 0x80 up pass, which keeps UTF-8 text whole. As signed chars they would be negative
// and fall below 0x20.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

std::string EscapeControls(std::string_view text, bool keepLineBreaks) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (!IsControl(byte) || (keepLineBreaks && (c == '\n' || c == '\t'))) {
      escaped += c;
      continue;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    escaped += "\\x";
    // High half first: 0x1b gives 1, then b.
    escaped += kHex[byte >> 4];
    escaped += kHex[byte & 0xf];
  }
  return escaped;
}

// Text from outside may carry terminal escapes and carriage returns: the log
// shows them as \x1b and \x0d. Line feeds and tabs of our own stay.
void Write(LogType type, std::string_view raw) {
  const std::string escaped = EscapeControls(raw, true);
  std::string_view message = escaped;
  auto& state = State();
  std::lock_guard lock(state.mutex);
  if (Shown(type, state.level)) {
    std::fprintf(stderr, "%s%.*s\n", Prefix(type), static_cast<int>(message.size()), message.data());
  }
  // The view points into the local escaped string, so a listener that keeps the text must copy it.
  for (auto& [id, listener] : state.listeners) listener(type, message);
}

}  // namespace

// Line feeds become \x0a here. The result holds no control bytes, so Write later leaves it
// unchanged.
std::string Debug::Escape(std::string_view outsideText) { return EscapeControls(outsideText, false); }

void Debug::Log(std::string_view message) { Write(LogType::Info, message); }
void Debug::LogWarning(std::string_view message) { Write(LogType::Warning, message); }
void Debug::LogError(std::string_view message) { Write(LogType::Error, message); }
void Debug::LogException(const std::exception& failure) { Write(LogType::Exception, failure.what()); }
void Debug::LogException(std::string_view message) { Write(LogType::Exception, message); }

void Debug::SetLevel(LogType level) {
  std::lock_guard lock(State().mutex);
  State().level = level;
}

LogType Debug::Level() {
  std::lock_guard lock(State().mutex);
  return State().level;
}

// "exception" is refused as a level; exceptions are shown at every level anyway.
LogType Debug::ParseLevel(std::string_view text) {
  if (text == "error") return LogType::Error;
  if (text == "warning") return LogType::Warning;
  if (text == "info") return LogType::Info;
  throw std::invalid_argument("unknown log level '" + std::string(text) + "' (expected error, warning or info)");
}

int Debug::AddListener(Listener listener) {
  std::lock_guard lock(State().mutex);
  int id = State().nextId++;
  State().listeners.emplace(id, std::move(listener));
  return id;
}

void Debug::RemoveListener(int id) {
  // Waits for a Write in progress, so the listener gets no more calls once this returns. An
  // unknown id changes nothing.
  std::lock_guard lock(State().mutex);
  State().listeners.erase(id);
}

}  // namespace engine
