/*
 * Editing state and rules of a text field. The text is held twice: chars_ as code points, in which
 * the caret and anchor are counted, and text_ as its UTF-8 form for callers and listeners. Whole
 * texts come in through SetText and typed ones through Insert; both filter each character with
 * Validate and then refresh the label before listeners run. Keys, text, clicks and selection
 * events drive the focus: activation saves the text for escape to restore, and deactivation
 * reports the final text.
 */
#include "engine/ui/InputField.h"

#include <algorithm>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputFieldCaret.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMarkup.h"

namespace engine::ui {
namespace {

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Letters in the wide sense: ASCII letters and anything beyond ASCII that is not punctuation.
bool IsLetter(char32_t c) { return IsAsciiLetter(c) || (c > 0x7F && c != 0x3000 && !(c >= 0x3000 && c <= 0x303F)); }

// Walks a copy, so a listener may add or remove listeners during the call without invalidating the
// loop; such changes count from the next notification.
void Notify(const std::vector<InputField::TextListener>& listeners, const std::string& text, const char* what) {
  auto copy = listeners;
  for (auto& listener : copy) FrameLoop::Guarded([&] { listener(text); }, what);
}

}  // namespace

Text* InputField::textComponent() const { return textComponent_.get(); }
void InputField::set_textComponent(Text* text) {
  textComponent_ = text;
  UpdateLabel();
}
Graphic* InputField::placeholder() const { return placeholder_.get(); }
void InputField::set_placeholder(Graphic* placeholder) {
  placeholder_ = placeholder;
  UpdateLabel();
}

// Runs the current text through SetText again, so a lower limit cuts it at once and listeners hear
// of it if it changed. Negative limits become 0.
void InputField::set_characterLimit(int limit) {
  characterLimit_ = std::max(0, limit);
  SetText(text_, true);
}

// Masking depends on the type, so the label is rebuilt. The text already held is not filtered
// again here; the new type applies to later input.
void InputField::set_contentType(ContentType type) {
  contentType_ = type;
  UpdateLabel();
}

// Judges c as if it were inserted at position in text, and returns the character to insert, which
// may differ from c, or 0 to refuse it. The text must hold what was accepted so far, because the
// rules look at the preceding character and at signs already present.
char32_t InputField::Validate(const std::u32string& text, int position, char32_t c) const {
  if (c == '\r') return 0;
  if (c == '\n' && lineType_ != LineType::MultiLineNewline) return 0;
  switch (contentType_) {
    case ContentType::IntegerNumber:
    case ContentType::Pin:
      if (IsDigit(c)) return c;
      // A minus is accepted only as the first character and only once: "1-2" filters to "12".
      if (c == '-' && contentType_ == ContentType::IntegerNumber && position == 0 && text.find('-') == std::u32string::npos)
        return c;
      return 0;
    case ContentType::DecimalNumber:
      if (IsDigit(c)) return c;
      if (c == '-' && position == 0 && text.find('-') == std::u32string::npos) return c;
      if (c == '.' && text.find('.') == std::u32string::npos) return c;
      return 0;
    case ContentType::Alphanumeric:
      return IsDigit(c) || IsAsciiLetter(c) ? c : 0;
    case ContentType::Name: {
      if (IsLetter(c)) {
        // Capitalises the start of each word and lowers the rest, for ASCII letters only: "john
        // SMITH" becomes "John Smith".
        bool wordStart = position == 0 || text[static_cast<std::size_t>(position) - 1] == ' ';
        if (wordStart && c >= 'a' && c <= 'z') return c - 'a' + 'A';
        if (!wordStart && c >= 'A' && c <= 'Z') return c - 'A' + 'a';
        return c;
      }
      if (c == ' ' && position > 0 && text[static_cast<std::size_t>(position) - 1] != ' ') return c;
      if (c == '\'' && position > 0) return c;
      return 0;
    }
    case ContentType::EmailAddress: {
      static constexpr std::u32string_view allowed = U"!#$%&'*+-/=?^_`{|}~";
      if (IsDigit(c) || IsAsciiLetter(c) || allowed.find(c) != std::u32string_view::npos) return c;
      if (c == '@' && text.find('@') == std::u32string::npos) return c;
      // A dot needs a character before it that is not itself a dot, so "a..b" filters to "a.b".
      bool afterDot = position > 0 && text[static_cast<std::size_t>(position) - 1] == '.';
      if (c == '.' && position > 0 && !afterDot) return c;
      return 0;
    }
    default:
      return c;
  }
}

void InputField::SetText(const std::string& text, bool notify) {
  std::u32string filtered;
  for (char32_t c : TextMarkup::DecodeUtf8(text)) {
    // The limit counts accepted characters, not those read: with limit 2 and IntegerNumber, "a1b2"
    // gives "12".
    if (characterLimit_ > 0 && static_cast<int>(filtered.size()) >= characterLimit_) break;
    if (char32_t kept = Validate(filtered, static_cast<int>(filtered.size()), c)) filtered.push_back(kept);
  }
  std::string encoded = TextMarkup::EncodeUtf8(filtered);
  // Compared before text_ is overwritten, and after filtering, so input that filters to the
  // present text notifies nobody.
  bool changed = encoded != text_;
  chars_ = std::move(filtered);
  text_ = std::move(encoded);
  // A shorter text may leave the caret or anchor past its end; both are pulled back before the
  // label and caret are redrawn.
  caret_ = std::min(caret_, Length());
  anchor_ = std::min(anchor_, Length());
  UpdateLabel();
  if (changed && notify) Notify(onValueChanged_, text_, "input field value listener");
}

// Call after editing chars_ directly: it brings text_ back in step, then the label, and notifies
// last so that listeners see the new state. It does not check for a difference, so callers must.
void InputField::Changed() {
  text_ = TextMarkup::EncodeUtf8(chars_);
  UpdateLabel();
  Notify(onValueChanged_, text_, "input field value listener");
}

InputFieldCaret* InputField::caret() const { return caretGraphic_.get(); }

void InputField::MarkCaretDirty() {
  if (InputFieldCaret* shown = caret()) shown->SetVerticesDirty();
}

void InputField::UpdateLabel() {
  MarkCaretDirty();
  if (Text* label = textComponent()) {
    bool masked = contentType_ == ContentType::Password || contentType_ == ContentType::Pin;
    // With markup off, typed tags show as plain characters, and caret positions match the label's
    // characters. Masking keeps this too, with one asteriskChar for each code point.
    label->set_supportRichText(false);
    label->set_text(masked ? TextMarkup::EncodeUtf8(std::u32string(chars_.size(), asteriskChar)) : text_);
  }
  if (Graphic* hint = placeholder()) hint->set_enabled(chars_.empty());
}

void InputField::set_caretPosition(int position) {
  caret_ = anchor_ = std::clamp(position, 0, Length());
  MarkCaretDirty();
}

void InputField::SelectAll() {
  anchor_ = 0;
  caret_ = Length();
  MarkCaretDirty();
}

// Removes the characters between anchor and caret, whichever comes first, and leaves both at the
// gap. It neither updates text_ nor notifies; a caller that gets true must go on to Changed.
bool InputField::DeleteSelection() {
  if (anchor_ == caret_) return false;
  int from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
  chars_.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  caret_ = anchor_ = from;
  return true;
}

void InputField::Insert(std::u32string_view typed) {
  // The selection goes first, which makes room under the limit: with limit 5 and "ell" selected in
  // "hello", typing "abcd" gives "habco". It stays deleted even if every typed character is
  // refused.
  bool changed = DeleteSelection();
  for (char32_t c : typed) {
    if (characterLimit_ > 0 && Length() >= characterLimit_) break;
    char32_t kept = Validate(chars_, caret_, c);
    // The custom validator sees only characters the content type accepted, and its answer is
    // inserted without another check. SetText does not consult it.
    if (kept != 0 && onValidateInput) kept = onValidateInput(TextMarkup::EncodeUtf8(chars_), caret_, kept);
    if (kept == 0) continue;
    chars_.insert(chars_.begin() + caret_, kept);
    caret_ = anchor_ = caret_ + 1;
    changed = true;
  }
  if (changed) Changed();
}

void InputField::ActivateInputField() {
  // Repeated activation must do nothing: selecting and clicking both lead here, and a second run
  // would overwrite the text saved for escape and move the caret.
  if (focused_ || !IsInteractable()) return;
  focused_ = true;
  originalText_ = text_;
  caret_ = anchor_ = Length();
  Text* label = textComponent();
  if (caret() == nullptr && label != nullptr) {
    auto object = GameObject::Create("Caret", label->transform(), true);
    RectTransform* rect = object->rectTransform();
    // Stretched anchors, zero size offset and the label's own pivot give the caret the label's
    // rectangle and local coordinates, so pen positions from the text layout can be used
    // unchanged.
    rect->set_anchorMin({0, 0});
    rect->set_anchorMax({1, 1});
    rect->set_pivot(label->rectTransform()->pivot());
    rect->set_anchoredPosition({0, 0});
    rect->set_sizeDelta({0, 0});
    auto* shown = object->AddComponent<InputFieldCaret>();
    shown->set_color(label->color());
    shown->set_raycastTarget(false);
    shown->set_field(this);
    caretGraphic_ = shown;
  }
  MarkCaretDirty();
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  // Cleared before the listeners run, so one that deactivates the field again returns early
  // instead of notifying twice.
  focused_ = false;
  anchor_ = caret_;
  MarkCaretDirty();
  Notify(onEndEdit_, text_, "input field end-edit listener");
}

bool InputField::OnKey(const std::string& key) {
  if (!focused_) return false;
  bool shift = key.rfind("shift+", 0) == 0;
  std::string base = shift ? key.substr(6) : key;
  // Moves the caret within the text. Without shift the anchor follows and the selection collapses;
  // with shift it stays and the selection grows or shrinks.
  auto moveTo = [&](int position) {
    caret_ = std::clamp(position, 0, Length());
    if (!shift) anchor_ = caret_;
    MarkCaretDirty();
  };
  if (base == "backspace") {
    if (!DeleteSelection()) {
      // At the start there is nothing to delete, but the key still counts as used and no listener
      // is called.
      if (caret_ == 0) return true;
      chars_.erase(static_cast<std::size_t>(caret_ - 1), 1);
      caret_ = anchor_ = caret_ - 1;
    }
    Changed();
    return true;
  }
  if (base == "delete") {
    if (!DeleteSelection()) {
      if (caret_ >= Length()) return true;
      chars_.erase(static_cast<std::size_t>(caret_), 1);
    }
    Changed();
    return true;
  }
  // Without shift, a selection collapses to its edge instead of moving one further: with anchor 2
  // and caret 5, left goes to 2 and right to 5.
  if (base == "left") return moveTo(!shift && anchor_ != caret_ ? std::min(anchor_, caret_) : caret_ - 1), true;
  if (base == "right") return moveTo(!shift && anchor_ != caret_ ? std::max(anchor_, caret_) : caret_ + 1), true;
  if (base == "home") return moveTo(0), true;
  if (base == "end") return moveTo(Length()), true;
  if (key == "ctrl+a") return SelectAll(), true;
  if (key == "return" || key == "enter") {
    if (lineType_ == LineType::MultiLineNewline) {
      Insert(U"\n");
      return true;
    }
    DeactivateInputField();
    return false;  // the selected object still gets its Submit
  }
  if (key == "escape") {
    // The saved text goes back unfiltered, and before deactivation, so end-edit listeners receive
    // the restored text.
    chars_ = TextMarkup::DecodeUtf8(originalText_);
    if (text_ != originalText_) Changed();
    DeactivateInputField();
    return true;
  }
  if (key == "tab") return false;
  auto typed = TextMarkup::DecodeUtf8(key);
  // Counted in code points, so a letter of several UTF-8 bytes is typed, while an unhandled name
  // such as "up" is left to the caller.
  if (typed.size() == 1) {
    Insert(typed);
    return true;
  }
  return false;
}

void InputField::OnText(const std::string& text) {
  // Typing resumes editing after return or escape ended it. Activation can be refused when the
  // field is not interactable, hence the second test.
  if (!focused_) ActivateInputField();
  if (focused_) Insert(TextMarkup::DecodeUtf8(text));
}

void InputField::OnPointerClick(const PointerData&) { ActivateInputField(); }
void InputField::OnUpdateSelected(const BaseData&) {}

void InputField::OnSelect(const BaseData& data) {
  Selectable::OnSelect(data);
  ActivateInputField();
}

void InputField::OnDeselect(const BaseData& data) {
  DeactivateInputField();
  Selectable::OnDeselect(data);
}

void InputField::OnEnable() {
  Selectable::OnEnable();
  UpdateLabel();
}

}  // namespace engine::ui
