#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogType { Error = 0, Warning = 1, Info = 2, Exception = 3 };

// The engine's log. Errors and exceptions go to stderr; information and
// warnings are silent unless the level asks for them. Safe from any thread.
class Debug {
 public:
  using Listener = std::function<void(LogType, std::string_view)>;

  static void Log(std::string_view message);
  static void LogWarning(std::string_view message);
  static void LogError(std::string_view message);
  static void LogException(const std::exception& failure);
  static void LogException(std::string_view message);

  // Control bytes of text from outside (names, addresses, server messages)
  // written as "\x1b", line feeds included, so that such text can neither
  // forge a log line nor drive the terminal. Every message's control bytes
  // other than line feeds and tabs are escaped so anyway.
  static std::string Escape(std::string_view outsideText);

  // The most verbose type written to stderr: Error (default), Warning or Info.
  static void SetLevel(LogType level);
  static LogType Level();
  // Parses "error", "warning" or "info"; throws std::invalid_argument otherwise.
  static LogType ParseLevel(std::string_view text);

  // Every message reaches the listeners regardless of the level (tests, the
  // status writer). Returns an id for RemoveListener.
  static int AddListener(Listener listener);
  static void RemoveListener(int id);
};

}  // namespace engine
