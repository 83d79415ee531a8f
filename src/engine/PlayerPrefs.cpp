/*
 * Holds the preferences as one JSON object in memory, guarded by one mutex, and reads or writes
 * the file as a whole. Open picks the file and fills the object; getters and setters then touch
 * only memory until Save or the next Open writes it out. A missing key, a value of another type or
 * a number out of range gives the caller's fallback.
 */
#include "engine/PlayerPrefs.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/Debug.h"
#include "engine/WholeFile.h"

namespace engine {
namespace {

struct PrefsState {
  std::mutex mutex;
  std::filesystem::path file;
  nlohmann::json values = nlohmann::json::object();
};

// Built on first use, so the store works before Open is called and whatever the order of static
// initialisation.
PrefsState& State() {
  static PrefsState state;
  return state;
}

// The caller must hold state.mutex. It is not recursive, so locking it again in here would
// deadlock.
void SaveLocked(PrefsState& state) {
  // Before the first Open there is no file, and values stay in memory only.
  if (state.file.empty()) return;
  std::error_code ignored;
  if (state.file.has_parent_path()) std::filesystem::create_directories(state.file.parent_path(), ignored);
  const std::string text = state.values.dump(2) + "\n";
  try {
    WholeFile::Write(state.file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  } catch (const std::exception& failure) {
    Debug::LogError("PlayerPrefs: cannot write " + state.file.string() + ": " + failure.what());
  }
}

// A stored number as T, or nothing when it lies outside T's range (the file
// is outside input: 1e300 must not become an int or a float).
template <class T>
std::optional<T> NumberAs(const nlohmann::json& value) {
  // Must come before the is_number_integer test, which is true for unsigned numbers as well; a
  // value above the int64 range would otherwise be read as a negative one.
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if constexpr (std::is_integral_v<T>)
      if (!std::in_range<T>(number)) return std::nullopt;
    return static_cast<T>(number);
  }
  if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    // Only integer targets need the check: a float can hold the size of every 64-bit integer, if
    // not its exact digits.
    if constexpr (std::is_integral_v<T>)
      if (!std::in_range<T>(number)) return std::nullopt;
    return static_cast<T>(number);
  }
  double number = value.get<double>();
  if constexpr (std::is_integral_v<T>) {
    // Truncated toward zero, as a cast does.
    constexpr double below = static_cast<double>(std::numeric_limits<T>::min()) - 1.0;
    constexpr double above = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    // For int the limits are -2147483649 and 2147483648, both excluded: 2147483647.9 passes and
    // becomes 2147483647, while 2147483648.0 is refused. The test is negated so that a NaN, which
    // fails every comparison, is refused too.
    if (!(number > below && number < above)) return std::nullopt;
  } else if (!(std::fabs(number) <= std::numeric_limits<T>::max())) {
    return std::nullopt;
  }
  return static_cast<T>(number);
}

template <class T>
T Get(const std::string& key, T fallback) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  auto it = state.values.find(key);
  if (it == state.values.end()) return fallback;
  if constexpr (std::is_arithmetic_v<T>) {
    // Booleans are not numbers here, so a stored true gives the fallback and not 1.
    if (!it->is_number()) return fallback;
    return NumberAs<T>(*it).value_or(fallback);
  } else {
    return it->is_string() ? it->template get<T>() : fallback;
  }
}

template <class T>
void Set(const std::string& key, const T& value) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // Replaces the old value whatever its type, so a key set as a string and then as an int is an
  // int.
  state.values[key] = value;
}

}  // namespace

void PlayerPrefs::Open(const std::filesystem::path& file) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // Must run before the path and values are replaced, or unsaved changes to the previous file
  // would be lost.
  SaveLocked(state);
  state.file = file;
  // Cleared before reading, so that a failed read or parse cannot leave the previous file's values
  // under the new path.
  state.values = nlohmann::json::object();
  std::error_code error;
  std::optional<std::string> text = WholeFile::TryReadText(file, WholeFile::kNoLimit, error);
  if (!text) return;
  try {
    auto parsed = nlohmann::json::parse(*text);
    if (parsed.is_object()) state.values = std::move(parsed);
  } catch (const nlohmann::json::exception& e) {
    Debug::LogError("PlayerPrefs: " + file.string() + " is not a JSON object: " + e.what());
  }
}

void PlayerPrefs::Save() {
  std::lock_guard lock(State().mutex);
  SaveLocked(State());
}

bool PlayerPrefs::HasKey(const std::string& key) {
  std::lock_guard lock(State().mutex);
  return State().values.contains(key);
}

void PlayerPrefs::DeleteKey(const std::string& key) {
  std::lock_guard lock(State().mutex);
  State().values.erase(key);
}

void PlayerPrefs::DeleteAll() {
  std::lock_guard lock(State().mutex);
  State().values = nlohmann::json::object();
}

int PlayerPrefs::GetInt(const std::string& key, int fallback) { return Get<int>(key, fallback); }
void PlayerPrefs::SetInt(const std::string& key, int value) { Set(key, value); }
float PlayerPrefs::GetFloat(const std::string& key, float fallback) { return Get<float>(key, fallback); }
void PlayerPrefs::SetFloat(const std::string& key, float value) { Set(key, value); }
std::string PlayerPrefs::GetString(const std::string& key, const std::string& fallback) {
  return Get<std::string>(key, fallback);
}
void PlayerPrefs::SetString(const std::string& key, const std::string& value) { Set(key, value); }

}  // namespace engine
