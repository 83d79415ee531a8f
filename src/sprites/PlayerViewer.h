#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "engine/Component.h"
#include "sprites/RoleController.h"

namespace engine {
class GameObject;
class Texture2D;
namespace ui {
class Button;
class Dropdown;
class InputField;
class RawImage;
class Slider;
class Text;
class Toggle;
}  // namespace ui
}  // namespace engine

namespace qz {

// The artists' character viewer: a scene component whose widgets (named in
// the scene template by their paths below its object) enter equipment ids,
// choose a kind of body, switch the character's states, fire its action
// triggers, turn it and tint its colour parts. It shows the character played
// by its RoleController and the 16 x 16 picture of the colour table.
class PlayerViewer final : public engine::Behaviour {
 public:
  // The picture ids in the order of the inputs.
  enum Part { Body, Hair, Clothes, Helm, Wrist, Boots, Weapon, kPartCount };

  // Makes "PlayerViewer" known to scene templates: one property per widget,
  // each the path of its object below the viewer's own ("Left/inputField_Body"),
  // and "roleScale" (whole number, default 1), the largest factor the
  // character is shown at: a whole one that lets it fit the role image's
  // parent. Throws when a widget is missing or lacks its component.
  static void RegisterComponentType();

  void Start() override;
  void Update() override;

  // The reactions to the widgets.
  void OnKindChanged(int kind);
  void OnBattleChanged(bool inBattle);
  void Refresh();
  void UpdateColorPartLabel();
  void Tint();

  // The seven input texts as picture ids; none (logged) when one is not a
  // whole number in 0-65535.
  std::optional<std::array<std::uint16_t, kPartCount>> ParseIds() const;

  RoleController& role() { return role_; }
  const std::shared_ptr<engine::Texture2D>& texture_ColorTable() const { return texture_ColorTable_; }
  engine::ui::InputField* input(Part part) const;

  std::weak_ptr<engine::ui::Dropdown> dropdown_Sex, dropdown_Direction;
  std::array<std::weak_ptr<engine::ui::InputField>, kPartCount> inputFields;
  std::weak_ptr<engine::GameObject> gameObject_Normal, gameObject_Battle;
  std::weak_ptr<engine::ui::Toggle> toggle_InBattle, toggle_IsMoving, toggle_IsRiding, toggle_IsSitting, toggle_IsDead,
      toggle_IsJumping;
  std::weak_ptr<engine::ui::Button> button_Hello, button_Block, button_Hit, button_Attack_OneHand,
      button_Attack_TwoHand, button_Attack_Magic, button_Attack_Range;
  std::weak_ptr<engine::ui::RawImage> rawImage_Role, rawImage_ColorTable;
  std::weak_ptr<engine::ui::Text> text_ColorPart;
  std::weak_ptr<engine::ui::Slider> slider_ColorPart, slider_ColorR, slider_ColorG, slider_ColorB;
  int roleScale = 1;

 private:
  void ConnectWidgets();
  void ShowRole();
  int ShownScale(const engine::GameObject& image, int width, int height) const;
  void WriteColorTable();

  RoleController role_;
  std::shared_ptr<engine::Texture2D> texture_ColorTable_;
};

}  // namespace qz
