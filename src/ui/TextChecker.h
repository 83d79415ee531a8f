#pragma once

#include <string>
#include <string_view>

namespace qz {

// The validation rules of the scripts' input forms: display lengths (a
// character beyond U+00FF counts twice) and regular-expression patterns.
class TextChecker {
 public:
  static constexpr const char* FullWidth = "[^\\x00-\\xFF]";
  static constexpr const char* AlphaNumeric = "^[a-zA-Z0-9]*$";
  static constexpr const char* Alphabetic = "^[a-zA-Z]*$";
  static constexpr const char* Digits = "^[0-9]*$";
  static constexpr const char* Emails = "^([a-zA-Z0-9._%-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,4})*$";
  static constexpr const char* IPAddress =
      "^((?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?))*$";
  static constexpr const char* Chinese = "[\\u4E00-\\u9FA5]";
  static constexpr const char* Account = "^[a-zA-Z0-9@]*$";
  static constexpr const char* Passwords = "^\\w*$";
  static constexpr const char* Name = "^[\\u4E00-\\u9FA5a-zA-Z0-9_]*$";

  // The number of characters (UTF-8 decoded) plus those beyond U+00FF.
  static int GetLength(std::string_view text);
  // False when the length is below a positive minLength or above a positive
  // maxLength; otherwise whether pattern matches somewhere in input. Throws
  // std::invalid_argument naming the pattern when it is no valid expression.
  static bool Check(std::string_view input, const std::string& pattern, int minLength, int maxLength);
};

}  // namespace qz
