#pragma once

#include <string>

#include "engine/ui/Graphic.h"

namespace engine::ui {

// A label.
class Text final : public Graphic {
 public:
  const std::string& text() const { return text_; }
  void set_text(std::string text) { text_ = std::move(text); }
  int fontSize() const { return fontSize_; }
  void set_fontSize(int size) { fontSize_ = size; }

 private:
  std::string text_;
  int fontSize_ = 14;
};

}  // namespace engine::ui
