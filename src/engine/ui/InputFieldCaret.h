#pragma once

#include <memory>

#include "engine/ui/Graphic.h"

namespace engine::ui {

class InputField;

// The caret and the selection of an input field that is being edited: a
// thin bar at the caret and a band behind the selected characters of a
// single line, laid over the field's text (it shares the text's rectangle).
// The field creates it and marks it dirty when the caret moves.
class InputFieldCaret : public Graphic {
 public:
  void set_field(InputField* field);
  float caretWidth = 2;
  Color selectionColor{0.66f, 0.81f, 1, 0.75f};

 protected:
  void OnPopulateMesh(VertexHelper& vh, const Rect& rect) override;

 private:
  std::weak_ptr<Component> field_;
};

}  // namespace engine::ui
