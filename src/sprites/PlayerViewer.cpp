/*
 * Drives a character preview from scene widgets: seven picture ids, a kind, a direction, state
 * toggles, action buttons and colour sliders all act on one RoleController, role_. The component
 * factory resolves the widgets from scene properties and keeps them as weak references, and Start
 * then connects the listeners and fills in the first state. A change of id or kind goes through
 * Refresh, which parses the ids, has the controller compose the character, then shows its texture
 * and colour table. Toggles, buttons and directions go to the controller without composing through
 * Refresh. Since widgets may disappear, they are looked up through Alive at each use.
 */
#include "sprites/PlayerViewer.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Texture2D.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "sprites/Jmp.h"
#include "sprites/RolePicManager.h"

namespace qz {

namespace {

// Indexed by Part, like inputFields, so the order here has to follow that enum. A name serves both
// as the scene property to look up and as the field's name in the error for a bad id.
constexpr std::array<const char*, PlayerViewer::kPartCount> kInputFieldNames = {
    "inputField_Body", "inputField_Hair",  "inputField_Clothes", "inputField_Helm",
    "inputField_Wrist", "inputField_Boots", "inputField_Weapon"};

// The direction options: in battle the two sides, otherwise the eight
// facings from up, counter-clockwise.
const std::vector<std::string> kBattleDirections = {"友方", "敵方"};
// The position in the list is the number handed to RoleController::SetDirection, so reordering the
// texts changes which way the character faces.
const std::vector<std::string> kDirections = {"↑", "↖", "←", "↙", "↓", "↘", "→", "↗"};
constexpr int kBattleDefaultDirection = 1;
// Counted from 0 at ↑, so 4 is ↓.
constexpr int kDefaultDirection = 4;

// The widget a scene property names by its path below the viewer's object.
class WidgetFinder {
 public:
  WidgetFinder(engine::GameObject& object, const nlohmann::json& properties)
      : object_(object), properties_(properties) {}

  // Throws unless the property is a string that leads to an object. The path "." stands for the
  // viewer's own object; any other path is searched from its transform.
  engine::GameObject& Object(const char* name) const {
    const auto member = properties_.find(name);
    if (member == properties_.end() || !member->is_string()) throw Fault(name, "the path of its widget's object");
    const std::string path = member->get<std::string>();
    engine::Transform* found = path == "." ? object_.transform() : object_.transform()->Find(path);
    if (found == nullptr) throw Fault(name, "the path of a child object; '" + path + "' was not found");
    return *found->gameObject();
  }
  // GetComponent gives a bare pointer, so the owning handle is fetched through SharedComponent and
  // handed out as a weak reference: the viewer does not keep its widgets alive.
  template <class T>
  std::weak_ptr<T> Widget(const char* name) const {
    engine::GameObject& target = Object(name);
    T* component = target.GetComponent<T>();
    if (component == nullptr) throw Fault(name, "an object with the right component; '" + target.name() + "' has none");
    return std::static_pointer_cast<T>(target.SharedComponent(component));
  }
  std::weak_ptr<engine::GameObject> Group(const char* name) const {
    return std::static_pointer_cast<engine::GameObject>(Object(name).shared_from_this());
  }

 private:
  std::runtime_error Fault(const char* name, const std::string& expected) const {
    return std::runtime_error("scene template: " + object_.name() + ".PlayerViewer." + name + " must be " + expected);
  }
  engine::GameObject& object_;
  const nlohmann::json& properties_;
};

// Gives null both for an expired reference and for an object that still has owners but is no
// longer alive to the engine. The local lock ends on return, so the pointer does not keep the
// object alive: use it at once and do not store it.
template <class T>
T* Alive(const std::weak_ptr<T>& reference) {
  auto object = reference.lock();
  return engine::Object::IsAlive(object.get()) ? object.get() : nullptr;
}

void SetShown(const std::weak_ptr<engine::GameObject>& object, bool shown) {
  if (auto* target = Alive(object)) target->SetActive(shown);
}

// For components, which are shown or hidden through the object they sit on. A reference to a
// GameObject takes the plain overload above.
template <class T>
void SetShown(const std::weak_ptr<T>& widget, bool shown) {
  if (auto* target = Alive(widget))
    if (engine::GameObject* object = target->gameObject()) object->SetActive(shown);
}

// Takes the whole text or nothing. Empty text, a sign, a leading space and 65536 are refused by
// from_chars; "12a" parses as 12 but leaves the end before the "a", which the second test catches.
// Leading zeros are accepted, so "007" is 7.
std::optional<std::uint16_t> ParseId(const std::string& text) {
  std::uint16_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

}  // namespace

void PlayerViewer::RegisterComponentType() {
  engine::ComponentRegistry::Register("PlayerViewer", [](engine::GameObject& object, const nlohmann::json& properties) {
    // The finder throws on the first property that is missing or leads nowhere, so a viewer that
    // gets through this function had all its widgets at that time.
    const WidgetFinder find(object, properties);
    auto* viewer = object.AddComponent<PlayerViewer>();
    viewer->dropdown_Sex = find.Widget<engine::ui::Dropdown>("dropdown_Sex");
    viewer->dropdown_Direction = find.Widget<engine::ui::Dropdown>("dropdown_Direction");
    for (int part = 0; part < kPartCount; ++part)
      viewer->inputFields[static_cast<std::size_t>(part)] =
          find.Widget<engine::ui::InputField>(kInputFieldNames[static_cast<std::size_t>(part)]);
    viewer->gameObject_Normal = find.Group("gameObject_Normal");
    viewer->gameObject_Battle = find.Group("gameObject_Battle");
    viewer->toggle_InBattle = find.Widget<engine::ui::Toggle>("toggle_InBattle");
    viewer->toggle_IsMoving = find.Widget<engine::ui::Toggle>("toggle_IsMoving");
    viewer->toggle_IsRiding = find.Widget<engine::ui::Toggle>("toggle_IsRiding");
    viewer->toggle_IsSitting = find.Widget<engine::ui::Toggle>("toggle_IsSitting");
    viewer->toggle_IsDead = find.Widget<engine::ui::Toggle>("toggle_IsDead");
    viewer->toggle_IsJumping = find.Widget<engine::ui::Toggle>("toggle_IsJumping");
    viewer->button_Hello = find.Widget<engine::ui::Button>("button_Hello");
    viewer->button_Block = find.Widget<engine::ui::Button>("button_Block");
    viewer->button_Hit = find.Widget<engine::ui::Button>("button_Hit");
    viewer->button_Attack_OneHand = find.Widget<engine::ui::Button>("button_Attack_OneHand");
    viewer->button_Attack_TwoHand = find.Widget<engine::ui::Button>("button_Attack_TwoHand");
    viewer->button_Attack_Magic = find.Widget<engine::ui::Button>("button_Attack_Magic");
    viewer->button_Attack_Range = find.Widget<engine::ui::Button>("button_Attack_Range");
    viewer->rawImage_Role = find.Widget<engine::ui::RawImage>("rawImage_Role");
    viewer->rawImage_ColorTable = find.Widget<engine::ui::RawImage>("rawImage_ColorTable");
    viewer->text_ColorPart = find.Widget<engine::ui::Text>("text_ColorPart");
    viewer->slider_ColorPart = find.Widget<engine::ui::Slider>("slider_ColorPart");
    viewer->slider_ColorR = find.Widget<engine::ui::Slider>("slider_ColorR");
    viewer->slider_ColorG = find.Widget<engine::ui::Slider>("slider_ColorG");
    viewer->slider_ColorB = find.Widget<engine::ui::Slider>("slider_ColorB");
    viewer->roleScale = engine::ComponentRegistry::IntProperty(properties, "roleScale", 1);
    // The scale is a whole factor and the upper limit in ShownScale, so anything below 1 is
    // refused here.
    if (viewer->roleScale < 1)
      throw std::runtime_error("scene template: " + object.name() + ".PlayerViewer.roleScale must be 1 or more");
  });
}

// Null once the field is gone, so callers have to test the result.
engine::ui::InputField* PlayerViewer::input(Part part) const { return Alive(inputFields[static_cast<std::size_t>(part)]); }

// The order matters. The role is shown once before anything is composed, so that the image is
// switched off while there is no texture, and the colour table's texture must exist before
// OnKindChanged.
void PlayerViewer::Start() {
  RolePicManager::Init();
  ConnectWidgets();
  ShowRole();
  // 16 x 16 texels of three bytes hold 256 colours in 768 bytes, laid out as WriteColorTable sends
  // them.
  texture_ColorTable_ = engine::Texture2D::Create(16, 16, engine::TextureFormat::RGB24, false);
  // Point filtering keeps neighbouring colours from blending when the small texture is enlarged.
  texture_ColorTable_->set_filterMode(engine::FilterMode::Point);
  if (auto* image = Alive(rawImage_ColorTable)) image->set_texture(texture_ColorTable_);
  // Leads to the first Refresh, whose WriteColorTable does nothing until the texture above exists.
  // Without a dropdown, kind 0 is used.
  OnKindChanged(Alive(dropdown_Sex) ? Alive(dropdown_Sex)->value() : 0);
  OnBattleChanged(false);
  UpdateColorPartLabel();
}

// The image widget is not touched here: it keeps the texture and size that ShowRole gave it at
// Start or at the last Refresh.
void PlayerViewer::Update() { role_.Update(); }

void PlayerViewer::ConnectWidgets() {
  engine::GameObject* object = gameObject();
  if (object == nullptr) return;
  // Listeners hold the viewer weakly: widgets may outlive it.
  const std::weak_ptr<PlayerViewer> self = std::static_pointer_cast<PlayerViewer>(object->SharedComponent(this));
  // Wraps an action so that each event first locks the viewer and checks that it is not destroyed;
  // otherwise the event is dropped. The lock also keeps the viewer in memory while the action
  // runs.
  auto with = [self](auto action) {
    return [self, action](auto&&... arguments) {
      if (auto viewer = self.lock(); viewer && !viewer->destroyed()) action(*viewer, arguments...);
    };
  };
  // The edited text is ignored, because Refresh reads all seven fields again.
  for (const auto& field : inputFields)
    if (auto* input = Alive(field)) input->AddEndEditListener(with([](PlayerViewer& v, const std::string&) { v.Refresh(); }));

  // The setter is captured by value, since the parameter is gone by the time the event comes. The
  // capture by reference is only for the outer lambda, which runs within this function.
  auto onToggle = [&](const std::weak_ptr<engine::ui::Toggle>& toggle, void (RoleController::*set)(bool)) {
    if (auto* widget = Alive(toggle)) widget->AddValueChangedListener(with([set](PlayerViewer& v, bool on) { (v.role_.*set)(on); }));
  };
  // Battle does not use onToggle, because the shown group and the direction list have to change
  // along with the controller's flag.
  if (auto* battle = Alive(toggle_InBattle))
    battle->AddValueChangedListener(with([](PlayerViewer& v, bool on) { v.OnBattleChanged(on); }));
  onToggle(toggle_IsMoving, &RoleController::SetIsMoving);
  onToggle(toggle_IsRiding, &RoleController::SetIsRiding);
  onToggle(toggle_IsSitting, &RoleController::SetIsSitting);
  onToggle(toggle_IsDead, &RoleController::SetIsDead);
  onToggle(toggle_IsJumping, &RoleController::SetIsJumping);

  auto onClick = [&](const std::weak_ptr<engine::ui::Button>& button, void (RoleController::*trigger)()) {
    if (auto* widget = Alive(button)) widget->AddClickListener(with([trigger](PlayerViewer& v) { (v.role_.*trigger)(); }));
  };
  onClick(button_Hello, &RoleController::Hello);
  onClick(button_Block, &RoleController::Block);
  onClick(button_Hit, &RoleController::Hit);
  onClick(button_Attack_OneHand, &RoleController::OneHandAttack);
  onClick(button_Attack_TwoHand, &RoleController::TwoHandAttack);
  onClick(button_Attack_Magic, &RoleController::MagicAttack);
  onClick(button_Attack_Range, &RoleController::RangeAttack);

  if (auto* direction = Alive(dropdown_Direction))
    direction->AddValueChangedListener(with([](PlayerViewer& v, int value) { v.role_.SetDirection(value); }));
  if (auto* kind = Alive(dropdown_Sex))
    kind->AddValueChangedListener(with([](PlayerViewer& v, int value) { v.OnKindChanged(value); }));
  // Moving this slider only renames the label. The part is tinted when one of the three colour
  // sliders moves.
  if (auto* part = Alive(slider_ColorPart))
    part->AddValueChangedListener(with([](PlayerViewer& v, float) { v.UpdateColorPartLabel(); }));
  for (const auto& slider : {slider_ColorR, slider_ColorG, slider_ColorB})
    if (auto* widget = Alive(slider)) widget->AddValueChangedListener(with([](PlayerViewer& v, float) { v.Tint(); }));
}

// Clears the previous choice first, so hair or clothes of one kind are not carried over to the
// next, then sets up the widgets for the new kind and composes once with all the texts in place.
void PlayerViewer::OnKindChanged(int kind) {
  for (const auto& field : inputFields)
    if (auto* input = Alive(field)) input->set_text("0");
  for (const auto& toggle : {toggle_IsRiding, toggle_IsSitting})
    if (auto* widget = Alive(toggle)) widget->set_isOn(false);

  struct Kind {
    const char* body;
    bool bodyEditable;
  };
  // Indexed by the dropdown's value. Kind 0 gives body 1001 with an editable body field, so
  // dressable is false: the five clothing fields stay locked at "0", and riding, sitting and the
  // greeting are hidden. Kind 1 gives body 2000 with the body field locked and all of those
  // available.
  static constexpr std::array<Kind, 3> kKinds = {{{"1001", true}, {"2000", false}, {"3000", false}}};
  // A value outside the table leaves the widgets' availability as it was, but the fields have
  // already been reset to "0" and Refresh still runs.
  if (kind >= 0 && kind < static_cast<int>(kKinds.size())) {
    const Kind& chosen = kKinds[static_cast<std::size_t>(kind)];
    const bool dressable = !chosen.bodyEditable;
    if (auto* body = input(Body)) {
      body->set_text(chosen.body);
      body->set_interactable(chosen.bodyEditable);
    }
    for (Part part : {Hair, Clothes, Helm, Wrist, Boots})
      if (auto* field = input(part)) field->set_interactable(dressable);
    if (auto* weapon = input(Weapon)) weapon->set_interactable(true);
    SetShown(toggle_IsRiding, dressable);
    SetShown(toggle_IsSitting, dressable);
    SetShown(button_Hello, dressable);
  }
  Refresh();
}

void PlayerViewer::OnBattleChanged(bool inBattle) {
  SetShown(gameObject_Battle, inBattle);
  SetShown(gameObject_Normal, !inBattle);
  // The same number means another direction in each list: 4 is ↓ outside battle and does not exist
  // among the two sides. So the options are replaced first, then a default that fits them is
  // chosen.
  if (auto* direction = Alive(dropdown_Direction)) {
    direction->ClearOptions();
    direction->AddOptions(inBattle ? kBattleDirections : kDirections);
    direction->set_value(inBattle ? kBattleDefaultDirection : kDefaultDirection);
    direction->RefreshShownValue();
    // Passed on directly, so the controller has the new direction without depending on the
    // dropdown to raise a change event.
    role_.SetDirection(direction->value());
  }
  // Outside the test above: the mode changes even when the direction dropdown is gone.
  role_.SetInBattle(inBattle);
}

// Stops at the first bad text and logs the name of its field. A field that is gone counts as "0",
// while one that is present but empty is an error.
std::optional<std::array<std::uint16_t, PlayerViewer::kPartCount>> PlayerViewer::ParseIds() const {
  std::array<std::uint16_t, kPartCount> ids{};
  for (int part = 0; part < kPartCount; ++part) {
    const auto* field = input(static_cast<Part>(part));
    const std::string text = field ? field->text() : "0";
    const auto id = ParseId(text);
    if (!id) {
      engine::Debug::LogError(std::string("PlayerViewer: ") + kInputFieldNames[static_cast<std::size_t>(part)] + ": '" +
                              text + "' is not a picture id (a whole number in 0-65535)");
      return std::nullopt;
    }
    ids[static_cast<std::size_t>(part)] = *id;
  }
  return ids;
}

void PlayerViewer::Refresh() {
  // A bad text changes nothing: the ids are taken only when all seven parse.
  const auto ids = ParseIds();
  if (!ids) return;
  // The ids have to be in place before UpdateJMP composes the character.
  role_.bodyId = (*ids)[Body];
  role_.hairId = (*ids)[Hair];
  role_.clothesId = (*ids)[Clothes];
  role_.helmId = (*ids)[Helm];
  role_.wristId = (*ids)[Wrist];
  role_.bootsId = (*ids)[Boots];
  role_.weaponId = (*ids)[Weapon];
  // A failure is logged and goes no further, so a bad id does not throw into the widget's event.
  // The new ids stay set, and the lines below show whatever texture and colours the controller
  // then holds.
  try {
    role_.UpdateJMP();
  } catch (const std::exception& failure) {
    engine::Debug::LogError(std::string("PlayerViewer: cannot compose the character: ") + failure.what());
  }
  ShowRole();
  WriteColorTable();
}

void PlayerViewer::ShowRole() {
  auto* image = Alive(rawImage_Role);
  if (image == nullptr) return;
  const auto& texture = role_.texture();
  image->set_texture(texture);
  // The image is switched off while there is no texture, so no blank rectangle is drawn.
  image->set_enabled(texture != nullptr);
  engine::GameObject* object = image->gameObject();
  if (!texture || object == nullptr) return;
  const int scale = ShownScale(*object, texture->width(), texture->height());
  // The size is a whole multiple of the texture, so each texel covers the same number of units:
  // 100 x 150 at scale 2 becomes 200 x 300.
  object->rectTransform()->set_sizeDelta(
      {static_cast<float>(texture->width() * scale), static_cast<float>(texture->height() * scale)});
}

// The largest whole scale up to roleScale at which the picture fits its parent. With roleScale 3,
// a 100 x 150 picture and a room of 350 x 320, the width allows 3 and the height 320 / 150 = 2, so
// the result is 2.
int PlayerViewer::ShownScale(const engine::GameObject& image, int width, int height) const {
  int scale = roleScale;
  engine::Transform* parent = image.transform()->parent();
  // Without a parent rectangle there is nothing to fit into and roleScale stands. The tests on
  // width and height also guard the divisions below.
  if (parent != nullptr && parent->gameObject()->rectTransform() != nullptr && width > 0 && height > 0) {
    const engine::Rect room = parent->gameObject()->rectTransform()->rect();
    scale = std::min({scale, static_cast<int>(room.width) / width, static_cast<int>(room.height) / height});
  }
  // A room smaller than the picture gives 0 above. The picture is then shown at its own size and
  // extends past the parent rather than vanishing.
  return std::max(scale, 1);
}

void PlayerViewer::WriteColorTable() {
  if (!texture_ColorTable_) return;
  std::vector<std::uint8_t> pixels;
  pixels.reserve(3 * VKColor::COLOR_TABLE_SIZE);
  // Entries are joined in table order, so a colour's index gives its place in the picture. Each
  // entry is dereferenced, so the table must not hold null.
  for (const auto& entry : role_.colorTable()) pixels.insert(pixels.end(), entry->data.begin(), entry->data.end());
  texture_ColorTable_->LoadRawTextureData(pixels);
  texture_ColorTable_->Apply();
}

void PlayerViewer::UpdateColorPartLabel() {
  auto* label = Alive(text_ColorPart);
  auto* slider = Alive(slider_ColorPart);
  // The cast drops the fraction, as Tint does with the same slider, so the label names the part
  // that will be tinted: 2.9 gives part 2 in both.
  if (label && slider) label->set_text(std::string(EColorPartName(static_cast<int>(slider->value()))));
}

// Reads all four sliders whichever one moved, since the controller takes the part and its full
// colour together. A slider that is gone counts as 0.
void PlayerViewer::Tint() {
  auto value = [](const std::weak_ptr<engine::ui::Slider>& slider) {
    auto* widget = Alive(slider);
    return widget ? static_cast<int>(widget->value()) : 0;
  };
  role_.ColorTint(value(slider_ColorPart), value(slider_ColorR), value(slider_ColorG), value(slider_ColorB));
  // The table picture follows the tint, so what is drawn and what is listed agree.
  WriteColorTable();
}

}  // namespace qz
