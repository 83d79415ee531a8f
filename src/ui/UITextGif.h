#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine::ui {
class Text;
}

namespace qz {

// Shows the texts of a list one after another in the text widget on its
// object, interval seconds each, in a loop.
class UITextGif : public engine::Behaviour {
 public:
  std::vector<std::string> texts;
  float interval = 1;
  int index = 0;
  float updateTime = 0;

  // The driven text widget (added to the object when missing).
  engine::ui::Text* text();

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  engine::ui::Text* baseText_ = nullptr;
};

}  // namespace qz
