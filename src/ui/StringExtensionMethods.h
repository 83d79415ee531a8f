#pragma once

#include <string>
#include <string_view>

namespace qz {

// Text helpers of the UI widgets.
struct StringExtensionMethods {
  // s with its first (ordinal) occurrence of oldValue replaced by newValue;
  // s itself when there is none.
  static std::string ReplaceOnce(std::string_view s, std::string_view oldValue, std::string_view newValue);
};

}  // namespace qz
