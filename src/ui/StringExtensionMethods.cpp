/*
 * Replaces the first match of a text by building a new string from the parts around it.
 */
#include "ui/StringExtensionMethods.h"

namespace qz {

std::string StringExtensionMethods::ReplaceOnce(std::string_view s, std::string_view oldValue,
                                                std::string_view newValue) {
  std::size_t at = s.find(oldValue);
  // An empty oldValue is found at 0, so without this test newValue would be put in front.
  if (oldValue.empty() || at == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size() - oldValue.size() + newValue.size());
  out.append(s.substr(0, at)).append(newValue).append(s.substr(at + oldValue.size()));
  return out;
}

}  // namespace qz
