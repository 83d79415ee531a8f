#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Component.h"

namespace engine::ui {
class Text;
}

namespace qz {

class PlayerViewer;

// The artists' comforts beside the character viewer on its object: a corner
// label with the animation id and the frame shown, and window keys that turn
// the character (left, right), make it greet (space) and take a screenshot
// (S). Keys go to the viewer only while no input field is being edited.
class ViewerShortcuts final : public engine::Behaviour {
 public:
  // Makes "ViewerShortcuts" known to scene templates (after "PlayerViewer"),
  // with "text_Info", the path of the corner label below its object.
  static void RegisterComponentType();

  void Update() override;

  // A key of the window, named in lower case ("left", "space", "s"); true
  // when it was a shortcut and is used up.
  bool OnKey(const std::string& key);

  // The text of the corner label.
  std::string InfoText() const;

  // What S does (the program's screenshot).
  std::function<void()> screenshot;
  std::weak_ptr<engine::ui::Text> text_Info;

 private:
  PlayerViewer* viewer() const;
  void Turn(int step) const;
};

}  // namespace qz
