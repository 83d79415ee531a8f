// What scripts see of the text rules.
#include "lua/binding/Binding.h"
#include "ui/TextChecker.h"

namespace qz {

// The constants are meant to be passed back as the pattern of Check. FullWidth and Chinese are
// unanchored, so one matching character is enough. The others are anchored at both ends and also
// accept empty text, so a required field needs a minLength of 1 as well.
void RegisterTextCheckerBindings(BindingRegistry& registry) {
  registry.Class<TextChecker>("TextChecker")
      .Constructor()
      .Method("Check", &TextChecker::Check)
      .Method("GetLength", &TextChecker::GetLength)
      .Constant("FullWidth", std::string(TextChecker::FullWidth))
      .Constant("AlphaNumeric", std::string(TextChecker::AlphaNumeric))
      .Constant("Alphabetic", std::string(TextChecker::Alphabetic))
      .Constant("Digits", std::string(TextChecker::Digits))
      .Constant("Emails", std::string(TextChecker::Emails))
      .Constant("IPAddress", std::string(TextChecker::IPAddress))
      .Constant("Chinese", std::string(TextChecker::Chinese))
      .Constant("Account", std::string(TextChecker::Account))
      .Constant("Passwords", std::string(TextChecker::Passwords))
      .Constant("Name", std::string(TextChecker::Name));
}

}  // namespace qz
