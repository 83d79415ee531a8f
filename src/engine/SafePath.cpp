/*
 * Judges a relative name purely as text, without touching the disk, so links are not noticed here.
 * Check returns the reason for a refusal, or an empty string when the name passes; IsSafeRelative
 * and Join are built on it, Join throwing the reason.
 */
#include "engine/SafePath.h"

namespace engine {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Shows NUL as the two characters \0, since what() is a C string and would otherwise end there.
std::string Printable(std::string_view name) {
  std::string text;
  for (char c : name) {
    if (c == '\0') text += "\\0";
    else text += c;
  }
  return text;
}

}  // namespace

UnsafePathError::UnsafePathError(const std::string& name, const std::string& reason)
    : std::runtime_error("refused unsafe name \"" + Printable(name) + "\": " + reason), name_(name) {}

std::string SafePath::Check(std::string_view name) {
  if (name.empty()) return "empty name";
  if (name.find('\0') != std::string_view::npos) return "contains NUL";
  if (name.find('\\') != std::string_view::npos) return "contains a backslash";
  if (name.front() == '/') return "absolute path";
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') return "drive letter";
  bool namesSomething = false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view component = name.substr(start, end - start);
    // Refused even where it would stay inside, as in "a/../b"; "..." is an ordinary name.
    if (component == "..") return "\"..\" component";
    if (!component.empty() && component != ".") namesSomething = true;
    start = end + 1;
  }
  // Catches names such as "." or "./", made only of empty and "." parts.
  if (!namesSomething) return "names the root folder itself";
  return {};
}

bool SafePath::IsSafeRelative(std::string_view name) { return Check(name).empty(); }

std::filesystem::path SafePath::Join(const std::filesystem::path& root, std::string_view name) {
  std::string reason = Check(name);
  if (!reason.empty()) throw UnsafePathError(std::string(name), reason);
  return (root / std::filesystem::path(std::string(name))).lexically_normal();
}

}  // namespace engine
