#pragma once

#include <filesystem>
#include <string>

namespace engine {

// The engine's key-value preferences, kept in one JSON file. Values are
// written to the file by Save (and by Open of another file).
class PlayerPrefs {
 public:
  // Reads the file (a missing file is an empty store; an unreadable one is
  // logged and treated as empty).
  static void Open(const std::filesystem::path& file);
  static void Save();

  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  static int GetInt(const std::string& key, int fallback = 0);
  static void SetInt(const std::string& key, int value);
  static float GetFloat(const std::string& key, float fallback = 0);
  static void SetFloat(const std::string& key, float value);
  static std::string GetString(const std::string& key, const std::string& fallback = "");
  static void SetString(const std::string& key, const std::string& value);
};

}  // namespace engine
