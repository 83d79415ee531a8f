#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/InputEvent.h"
#include "engine/Ref.h"
#include "engine/ui/Selectable.h"

namespace engine::ui {

class Text;
class Graphic;
class InputFieldCaret;

// An editable text. Selecting it starts editing (caret at the end);
// keyboard text is inserted at the caret (replacing the selection) as the
// content type allows and up to characterLimit characters (0: no limit);
// backspace, delete, left, right, home and end edit and move the caret
// (shift+left, shift+right, shift+home, shift+end and ctrl+a select);
// return ends editing in a single-line field (a new line in MultiLineNewline),
// escape restores the text editing began with. Deselecting ends editing.
// The text widget shows the text (masked with asteriskChar for passwords),
// the placeholder shows while the text is empty; while editing, a child
// "Caret" of the text widget shows the caret and the selection. Positions count characters
// (code points), not bytes.
class InputField : public Selectable,
                   public IKeyboardInputHandler,
                   public IPointerClickHandler,
                   public IUpdateSelectedHandler {
 public:
  enum class ContentType {
    Standard = 0, Autocorrected = 1, IntegerNumber = 2, DecimalNumber = 3, Alphanumeric = 4,
    Name = 5, EmailAddress = 6, Password = 7, Pin = 8,
  };
  enum class LineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };
  using TextListener = std::function<void(const std::string&)>;
  // Returns the character to insert, or 0 to refuse it.
  using Validator = std::function<char32_t(const std::string& text, int position, char32_t character)>;

  const std::string& text() const { return text_; }
  // Sets the text (cut to the limit and filtered by the content type) and notifies.
  void set_text(const std::string& text) { SetText(text, true); }
  void SetTextWithoutNotify(const std::string& text) { SetText(text, false); }
  int characterLimit() const { return characterLimit_; }
  void set_characterLimit(int limit);
  ContentType contentType() const { return contentType_; }
  void set_contentType(ContentType type);
  LineType lineType() const { return lineType_; }
  void set_lineType(LineType type) { lineType_ = type; }
  bool multiLine() const { return lineType_ != LineType::SingleLine; }
  char32_t asteriskChar = U'*';
  Validator onValidateInput;

  Text* textComponent() const;
  void set_textComponent(Text* text);
  Graphic* placeholder() const;
  void set_placeholder(Graphic* placeholder);

  bool isFocused() const { return focused_; }
  int caretPosition() const { return caret_; }
  void set_caretPosition(int position);
  int selectionAnchorPosition() const { return anchor_; }
  int selectionFocusPosition() const { return caret_; }
  void SelectAll();
  void ActivateInputField();
  void DeactivateInputField();

  void AddValueChangedListener(TextListener listener) { onValueChanged_.push_back(std::move(listener)); }
  void AddEndEditListener(TextListener listener) { onEndEdit_.push_back(std::move(listener)); }
  void RemoveAllListeners() {
    onValueChanged_.clear();
    onEndEdit_.clear();
  }

  bool OnKey(const std::string& key) override;
  void OnText(const std::string& text) override;
  void OnPointerClick(const PointerData& data) override;
  void OnUpdateSelected(const BaseData& data) override;
  void OnSelect(const BaseData& data) override;
  void OnDeselect(const BaseData& data) override;
  void OnEnable() override;

 private:
  void SetText(const std::string& text, bool notify);
  void Insert(std::u32string_view typed);
  bool DeleteSelection();
  void Changed();
  void UpdateLabel();
  // The caret graphic over the text (made on first focus) must show the caret again.
  void MarkCaretDirty();
  InputFieldCaret* caret() const;
  char32_t Validate(const std::u32string& text, int position, char32_t character) const;
  int Length() const { return static_cast<int>(chars_.size()); }

  std::string text_;
  std::u32string chars_;
  int characterLimit_ = 0;
  ContentType contentType_ = ContentType::Standard;
  LineType lineType_ = LineType::SingleLine;
  Ref<Text> textComponent_;
  Ref<Graphic> placeholder_;
  Ref<InputFieldCaret> caretGraphic_;
  bool focused_ = false;
  int caret_ = 0, anchor_ = 0;
  std::string originalText_;
  std::vector<TextListener> onValueChanged_, onEndEdit_;
};

}  // namespace engine::ui
