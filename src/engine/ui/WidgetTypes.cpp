/*
 * Turns the JSON properties of scene templates into configured UI components. RegisterWidgetTypes
 * gives ComponentRegistry one callback per type name; the callback adds the component, wraps the
 * JSON in a Properties reader and runs that type's apply function. The Apply...Template functions
 * run the same kind of settings on a component that already exists. Absent properties mostly fall
 * back to the component's current value, while values that fail a Properties check throw an error
 * naming object, component and property. References are looked up as paths below the object, so
 * those children and their components must exist before the apply function runs.
 */
#include "engine/ui/WidgetTypes.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace engine::ui {
namespace {

using nlohmann::json;

// The properties of one component in a template, with the place they came
// from for error messages.
class Properties {
 public:
  // Keeps a reference to the JSON but its own copy of the place, so a reader must not outlive the
  // values it was made from. Here readers live only for one apply call.
  Properties(const json& values, std::string where) : values_(values), where_(std::move(where)) {}
  // A key holding null counts as present and then fails the type check of its getter. For JSON
  // that is not an object the answer is false, so getters that ask here return their fallback.
  bool Has(const char* name) const { return values_.contains(name); }
  const std::string& where() const { return where_; }

  // Has no fallback: the const lookup needs the key to exist, so callers test Has first. The
  // length must match exactly, and whole numbers such as 1 are accepted beside 1.0.
  std::vector<float> Floats(const char* name, std::size_t count) const {
    const json& value = values_[name];
    if (!value.is_array() || value.size() != count)
      throw Fault(name, "an array of " + std::to_string(count) + " numbers");
    std::vector<float> numbers;
    for (const auto& number : value) {
      if (!number.is_number()) throw Fault(name, "an array of " + std::to_string(count) + " numbers");
      numbers.push_back(number.get<float>());
    }
    return numbers;
  }
  float Float(const char* name, float fallback) const {
    if (!Has(name)) return fallback;
    if (!values_[name].is_number()) throw Fault(name, "a number");
    return values_[name].get<float>();
  }
  // Parsing is left to ComponentRegistry, so its rules decide which integers are accepted and how
  // a bad one is reported, not Fault.
  int Int(const char* name, int fallback) const { return ComponentRegistry::IntProperty(values_, name, fallback); }
  bool Bool(const char* name, bool fallback) const {
    if (!Has(name)) return fallback;
    if (!values_[name].is_boolean()) throw Fault(name, "true or false");
    return values_[name].get<bool>();
  }
  std::string String(const char* name, const std::string& fallback) const {
    if (!Has(name)) return fallback;
    if (!values_[name].is_string()) throw Fault(name, "a string");
    return values_[name].get<std::string>();
  }
  Vector2 Vec2(const char* name, Vector2 fallback) const {
    if (!Has(name)) return fallback;
    auto v = Floats(name, 2);
    return {v[0], v[1]};
  }
  Color Colour(const char* name, Color fallback) const {
    if (!Has(name)) return fallback;
    auto c = Floats(name, 4);
    return {c[0], c[1], c[2], c[3]};
  }
  // The position of the matching name is cast straight to the enum, so names must list the
  // enumerators in numeric order from 0 without gaps. For {"Unrestricted", "Elastic", "Clamped"},
  // "Elastic" becomes the value 1. The match is case-sensitive, and an unknown name throws with
  // the full list of choices. Adding or reordering an enumerator means changing the array passed
  // in as well.
  template <class E, std::size_t N>
  E Enum(const char* name, E fallback, const std::array<const char*, N>& names) const {
    if (!Has(name)) return fallback;
    std::string given = String(name, "");
    for (std::size_t i = 0; i < N; ++i)
      if (given == names[i]) return static_cast<E>(i);
    std::string all;
    for (const char* option : names) all += (all.empty() ? "" : ", ") + std::string(option);
    throw Fault(name, "one of " + all + " (not '" + given + "')");
  }
  // A descendant named by a path below object ("Fill Area/Fill"), or the object itself for ".".
  GameObject* Reference(GameObject& object, const char* name) const {
    // An absent property gives nullptr, which callers take as "leave this unset"; a path that
    // leads nowhere throws instead, so a misspelt name is not mistaken for an omitted one.
    if (!Has(name)) return nullptr;
    std::string path = String(name, "");
    if (path == ".") return &object;
    Transform* found = object.transform()->Find(path);
    if (found == nullptr) throw Fault(name, "the path of a child object; '" + path + "' was not found");
    return found->gameObject();
  }
  // Returns nullptr only when the property is absent. Once a path is given, the object it names
  // must carry a T, or the call throws with that object's name.
  template <class T>
  T* ReferenceTo(GameObject& object, const char* name) const {
    GameObject* target = Reference(object, name);
    if (target == nullptr) return nullptr;
    T* component = target->GetComponent<T>();
    if (component == nullptr) throw Fault(name, "an object with the right component; '" + target->name() + "' has none");
    return component;
  }
  // Unchecked access to the raw JSON for values the getters don't cover, such as nested objects
  // and mixed arrays. Call Has first, because the key must exist.
  const json& operator[](const char* name) const { return values_[name]; }

 private:
  // Builds the exception and leaves the throw to the caller, so the compiler sees that the getter
  // ends there. A bad colour on an Image of object Menu reads "scene template: Menu.Image.color
  // must be an array of 4 numbers".
  std::runtime_error Fault(const char* name, const std::string& expected) const {
    return std::runtime_error("scene template: " + where_ + "." + name + " must be " + expected);
  }
  const json& values_;
  std::string where_;
};

// Laid out row by row, so the index is row * 3 + column: LowerCenter is 2 * 3 + 1 = 7. Layout
// groups and Text both cast this index to their alignment enums, which must keep the same
// numbering.
constexpr std::array<const char*, 9> kAnchors = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                                 "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                 "LowerLeft",  "LowerCenter",  "LowerRight"};

// Ties a type name to an apply function. The stored callback copies the name and the function
// pointer, since it runs long after this call has returned. Because apply is a plain function
// pointer, the lambdas passed in must capture nothing, and T has to be spelled out since it can't
// be deduced from a lambda.
template <class T>
void Register(const std::string& type, void (*apply)(T&, GameObject&, const Properties&)) {
  ComponentRegistry::Register(type, [type, apply](GameObject& object, const json& values) {
    // The component is added first and then changed in place, so properties applied before one
    // that throws have already taken effect.
    T* component = object.AddComponent<T>();
    apply(*component, object, Properties(values, object.name() + "." + type));
  });
}

// Shared by Text, Image and RawImage. Each setter runs even when its key is absent, and is then
// given the value the graphic already has.
void ApplyGraphic(Graphic& graphic, const Properties& p) {
  graphic.set_color(p.Colour("color", graphic.color()));
  graphic.set_raycastTarget(p.Bool("raycastTarget", graphic.raycastTarget()));
  graphic.set_maskable(p.Bool("maskable", graphic.maskable()));
}

// The part common to Button, Toggle, Slider, Dropdown and InputField, which each run it before
// their own properties.
void ApplySelectable(Selectable& selectable, GameObject& object, const Properties& p) {
  selectable.set_interactable(p.Bool("interactable", selectable.interactable()));
  selectable.transition = p.Enum("transition", selectable.transition, std::array<const char*, 2>{"None", "ColorTint"});
  if (p.Has("colors")) {
    // The nested reader extends the place, so an error reads like "Menu.Button.colors.fadeDuration
    // must be a number".
    Properties colors(p["colors"], p.where() + ".colors");
    // Taken by reference so that the edits land in the component. Each colour may be given alone;
    // the others keep their present values.
    ColorBlock& block = selectable.colors;
    block.normalColor = colors.Colour("normalColor", block.normalColor);
    block.highlightedColor = colors.Colour("highlightedColor", block.highlightedColor);
    block.pressedColor = colors.Colour("pressedColor", block.pressedColor);
    block.selectedColor = colors.Colour("selectedColor", block.selectedColor);
    block.disabledColor = colors.Colour("disabledColor", block.disabledColor);
    block.colorMultiplier = colors.Float("colorMultiplier", block.colorMultiplier);
    block.fadeDuration = colors.Float("fadeDuration", block.fadeDuration);
  }
  // Set only when the template names one, so leaving it out keeps whatever target the selectable
  // already has.
  if (auto* target = p.ReferenceTo<Graphic>(object, "targetGraphic")) selectable.set_targetGraphic(target);
}

// Padding is all or nothing: four numbers, passed on in the member order of RectOffset. The casts
// cut off fractions, so 4.9 becomes 4.
RectOffset Padding(const Properties& p, RectOffset fallback) {
  if (!p.Has("padding")) return fallback;
  auto v = p.Floats("padding", 4);
  return {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
}

// Works on the common base class, so a property added here reaches both the horizontal and the
// vertical group.
void ApplyHorizontalOrVertical(HorizontalOrVerticalLayoutGroup& group, GameObject&, const Properties& p) {
  group.padding = Padding(p, group.padding);
  group.spacing = p.Float("spacing", group.spacing);
  group.childAlignment = p.Enum("childAlignment", group.childAlignment, kAnchors);
  group.childControlWidth = p.Bool("childControlWidth", group.childControlWidth);
  group.childControlHeight = p.Bool("childControlHeight", group.childControlHeight);
  group.childForceExpandWidth = p.Bool("childForceExpandWidth", group.childForceExpandWidth);
  group.childForceExpandHeight = p.Bool("childForceExpandHeight", group.childForceExpandHeight);
}

void RegisterCanvasTypes() {
  Register<Canvas>("Canvas", [](Canvas& canvas, GameObject&, const Properties& p) {
    // Falling back to the canvas's own value keeps the defaults in the component class, so they
    // needn't be repeated here.
    canvas.set_sortOrder(p.Int("sortOrder", canvas.sortOrder()));
    canvas.set_referencePixelsPerUnit(p.Float("referencePixelsPerUnit", canvas.referencePixelsPerUnit()));
  });
  Register<CanvasScaler>("CanvasScaler", [](CanvasScaler& scaler, GameObject&, const Properties& p) {
    scaler.uiScaleMode = p.Enum("uiScaleMode", scaler.uiScaleMode,
                                std::array<const char*, 2>{"ConstantPixelSize", "ScaleWithScreenSize"});
    scaler.scaleFactor = p.Float("scaleFactor", scaler.scaleFactor);
    scaler.referenceResolution = p.Vec2("referenceResolution", scaler.referenceResolution);
    scaler.matchWidthOrHeight = p.Float("matchWidthOrHeight", scaler.matchWidthOrHeight);
  });
  Register<CanvasGroup>("CanvasGroup", [](CanvasGroup& group, GameObject&, const Properties& p) {
    group.set_alpha(p.Float("alpha", group.alpha()));
    group.set_interactable(p.Bool("interactable", group.interactable()));
    group.set_blocksRaycasts(p.Bool("blocksRaycasts", group.blocksRaycasts()));
    group.set_ignoreParentGroups(p.Bool("ignoreParentGroups", group.ignoreParentGroups()));
  });
  Register<Mask>("Mask", [](Mask& mask, GameObject&, const Properties& p) {
    mask.set_showMaskGraphic(p.Bool("showMaskGraphic", mask.showMaskGraphic()));
  });
  // Reads no properties. The empty function still has to be registered so that a template can add
  // the component by name.
  Register<RectMask2D>("RectMask2D", [](RectMask2D&, GameObject&, const Properties&) {});
}

// One body for Shadow and Outline, which take the same three properties. The type name goes only
// to Register, so the lambda stays free of captures. ApplyShadowTemplate reads the same keys by
// hand; change both together.
template <class T>
void RegisterShadow(const char* type) {
  Register<T>(type, [](T& shadow, GameObject&, const Properties& p) {
    shadow.set_effectColor(p.Colour("effectColor", shadow.effectColor()));
    shadow.set_effectDistance(p.Vec2("effectDistance", shadow.effectDistance()));
    shadow.set_useGraphicAlpha(p.Bool("useGraphicAlpha", shadow.useGraphicAlpha()));
  });
}

// Used both for new components and, through ApplyTextTemplate, for existing ones. Every fallback
// is the current value, so a template with only "fontSize" leaves the text and its other settings
// alone. Some keys are shorter than the setters they feed: "richText", "bestFit", "minSize" and
// "maxSize".
void ApplyText(Text& text, GameObject&, const Properties& p) {
  ApplyGraphic(text, p);
  text.set_text(p.String("text", text.text()));
  text.set_fontSize(p.Int("fontSize", text.fontSize()));
  text.set_fontStyle(p.Enum("fontStyle", text.fontStyle(),
                            std::array<const char*, 4>{"Normal", "Bold", "Italic", "BoldAndItalic"}));
  text.set_lineSpacing(p.Float("lineSpacing", text.lineSpacing()));
  text.set_supportRichText(p.Bool("richText", text.supportRichText()));
  text.set_alignment(p.Enum("alignment", text.alignment(), kAnchors));
  text.set_horizontalOverflow(p.Enum("horizontalOverflow", text.horizontalOverflow(),
                                     std::array<const char*, 2>{"Wrap", "Overflow"}));
  text.set_verticalOverflow(p.Enum("verticalOverflow", text.verticalOverflow(),
                                   std::array<const char*, 2>{"Truncate", "Overflow"}));
  text.set_resizeTextForBestFit(p.Bool("bestFit", text.resizeTextForBestFit()));
  text.set_resizeTextMinSize(p.Int("minSize", text.resizeTextMinSize()));
  text.set_resizeTextMaxSize(p.Int("maxSize", text.resizeTextMaxSize()));
}

void RegisterGraphicTypes() {
  Register<Image>("Image", [](Image& image, GameObject&, const Properties& p) {
    ApplyGraphic(image, p);
    // The key is "imageType", although the setter is set_type.
    image.set_type(p.Enum("imageType", image.type(), std::array<const char*, 4>{"Simple", "Sliced", "Tiled", "Filled"}));
    image.set_fillMethod(p.Enum("fillMethod", image.fillMethod(),
                                std::array<const char*, 5>{"Horizontal", "Vertical", "Radial90", "Radial180", "Radial360"}));
    image.set_fillAmount(p.Float("fillAmount", image.fillAmount()));
    image.set_fillClockwise(p.Bool("fillClockwise", image.fillClockwise()));
    // Given as a number, not a name, unlike the fill method beside it.
    image.set_fillOrigin(p.Int("fillOrigin", image.fillOrigin()));
    image.set_fillCenter(p.Bool("fillCenter", image.fillCenter()));
    image.set_preserveAspect(p.Bool("preserveAspect", image.preserveAspect()));
    image.set_pixelsPerUnitMultiplier(p.Float("pixelsPerUnitMultiplier", image.pixelsPerUnitMultiplier()));
  });
  Register<RawImage>("RawImage", [](RawImage& image, GameObject&, const Properties& p) {
    ApplyGraphic(image, p);
    // Tested here because Floats has no fallback. The four numbers fill the rectangle in its
    // member order.
    if (p.Has("uvRect")) {
      auto r = p.Floats("uvRect", 4);
      image.set_uvRect({r[0], r[1], r[2], r[3]});
    }
  });
  Register<Text>("Text", ApplyText);
  RegisterShadow<Shadow>("Shadow");
  RegisterShadow<Outline>("Outline");
}

void RegisterLayoutTypes() {
  Register<LayoutElement>("LayoutElement", [](LayoutElement& element, GameObject&, const Properties& p) {
    // A reference, so the assignments below write into the element itself.
    auto& s = element.settings;
    s.ignoreLayout = p.Bool("ignoreLayout", s.ignoreLayout);
    s.minWidth = p.Float("minWidth", s.minWidth);
    s.minHeight = p.Float("minHeight", s.minHeight);
    s.preferredWidth = p.Float("preferredWidth", s.preferredWidth);
    s.preferredHeight = p.Float("preferredHeight", s.preferredHeight);
    s.flexibleWidth = p.Float("flexibleWidth", s.flexibleWidth);
    s.flexibleHeight = p.Float("flexibleHeight", s.flexibleHeight);
    s.layoutPriority = p.Int("layoutPriority", s.layoutPriority);
  });
  // The wrapper is needed because a function taking the base class doesn't match the exact pointer
  // type that Register expects for HorizontalLayoutGroup. The vertical group below needs it for
  // the same reason.
  Register<HorizontalLayoutGroup>("HorizontalLayoutGroup", [](HorizontalLayoutGroup& g, GameObject& o, const Properties& p) {
    ApplyHorizontalOrVertical(g, o, p);
  });
  Register<VerticalLayoutGroup>("VerticalLayoutGroup", [](VerticalLayoutGroup& g, GameObject& o, const Properties& p) {
    ApplyHorizontalOrVertical(g, o, p);
  });
  Register<GridLayoutGroup>("GridLayoutGroup", [](GridLayoutGroup& grid, GameObject&, const Properties& p) {
    grid.padding = Padding(p, grid.padding);
    grid.childAlignment = p.Enum("childAlignment", grid.childAlignment, kAnchors);
    grid.cellSize = p.Vec2("cellSize", grid.cellSize);
    // Two numbers here, one per axis, while the horizontal and vertical groups read "spacing" as a
    // single number.
    grid.spacing = p.Vec2("spacing", grid.spacing);
    grid.startCorner = p.Enum("startCorner", grid.startCorner,
                              std::array<const char*, 4>{"UpperLeft", "UpperRight", "LowerLeft", "LowerRight"});
    grid.startAxis = p.Enum("startAxis", grid.startAxis, std::array<const char*, 2>{"Horizontal", "Vertical"});
    grid.constraint = p.Enum("constraint", grid.constraint,
                             std::array<const char*, 3>{"Flexible", "FixedColumnCount", "FixedRowCount"});
    grid.constraintCount = p.Int("constraintCount", grid.constraintCount);
  });
  Register<ContentSizeFitter>("ContentSizeFitter", [](ContentSizeFitter& fitter, GameObject&, const Properties& p) {
    // Both axes share one list, so the two properties accept the same names.
    constexpr std::array<const char*, 3> modes = {"Unconstrained", "MinSize", "PreferredSize"};
    fitter.horizontalFit = p.Enum("horizontalFit", fitter.horizontalFit, modes);
    fitter.verticalFit = p.Enum("verticalFit", fitter.verticalFit, modes);
  });
}

// Range, whole-number mode and value fall back to fixed defaults, not to the slider's current
// state. Applying a template without "minValue" and "maxValue" to an existing slider therefore
// sets the range back to 0..1.
void ApplySlider(Slider& slider, GameObject& object, const Properties& p) {
  ApplySelectable(slider, object, p);
  slider.SetRange(p.Float("minValue", 0), p.Float("maxValue", 1));
  slider.set_wholeNumbers(p.Bool("wholeNumbers", false));
  slider.set_direction(p.Enum("direction", slider.direction(),
                              std::array<const char*, 4>{"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"}));
  if (GameObject* fill = p.Reference(object, "fillRect")) slider.set_fillRect(fill->rectTransform());
  if (GameObject* handle = p.Reference(object, "handleRect")) slider.set_handleRect(handle->rectTransform());
  // The value comes last, when the range and the whole-number mode are in place. Its fallback is
  // read from the slider after SetRange, so a template that gives no value starts at the slider's
  // minimum and not at a fixed 0.
  slider.SetValueWithoutNotify(p.Float("value", slider.minValue()));
}

// Options go in before the value, because the value is an index into them. Without "value" the
// index is 0, whatever the dropdown had selected before.
void ApplyDropdown(Dropdown& dropdown, GameObject& o, const Properties& p) {
  ApplySelectable(dropdown, o, p);
  if (auto* caption = p.ReferenceTo<Text>(o, "captionText")) dropdown.set_captionText(caption);
  if (auto* image = p.ReferenceTo<Image>(o, "captionImage")) dropdown.set_captionImage(image);
  dropdown.itemHeight = p.Float("itemHeight", dropdown.itemHeight);
  if (p.Has("options")) {
    if (!p["options"].is_array()) throw std::runtime_error("scene template: " + p.where() + ".options must be an array");
    // The texts are gathered first and handed over in one call, so a malformed entry throws before
    // any option is added. Entries may be mixed: ["Low", {"text": "High"}] gives the texts Low and
    // High, and other keys of an option object are ignored.
    std::vector<std::string> texts;
    for (const auto& option : p["options"]) {
      if (option.is_string()) texts.push_back(option.get<std::string>());
      else if (option.is_object() && option.contains("text") && option["text"].is_string()) texts.push_back(option["text"].get<std::string>());
      else throw std::runtime_error("scene template: " + p.where() + ".options holds " + option.dump() + ", not a text");
    }
    dropdown.AddOptions(texts);
  }
  dropdown.SetValueWithoutNotify(p.Int("value", 0));
}

// The text is set after the text component, character limit, content type and line type, so the
// field already has its final settings when it receives the text. The limit and the text fall back
// to fixed values, while content and line type keep what the field has.
void ApplyInputField(InputField& field, GameObject& o, const Properties& p) {
  ApplySelectable(field, o, p);
  if (auto* text = p.ReferenceTo<Text>(o, "textComponent")) field.set_textComponent(text);
  if (auto* hint = p.ReferenceTo<Graphic>(o, "placeholder")) field.set_placeholder(hint);
  field.set_characterLimit(p.Int("characterLimit", 0));
  field.set_contentType(p.Enum("contentType", field.contentType(),
                               std::array<const char*, 9>{"Standard", "Autocorrected", "IntegerNumber", "DecimalNumber",
                                                          "Alphanumeric", "Name", "EmailAddress", "Password", "Pin"}));
  field.set_lineType(p.Enum("lineType", field.lineType(),
                            std::array<const char*, 3>{"SingleLine", "MultiLineSubmit", "MultiLineNewline"}));
  field.SetTextWithoutNotify(p.String("text", ""));
}

void RegisterSelectableTypes() {
  // A button has no properties beyond the shared selectable ones.
  Register<Button>("Button", [](Button& button, GameObject& o, const Properties& p) { ApplySelectable(button, o, p); });
  Register<Toggle>("Toggle", [](Toggle& toggle, GameObject& o, const Properties& p) {
    ApplySelectable(toggle, o, p);
    if (auto* mark = p.ReferenceTo<Graphic>(o, "graphic")) toggle.set_graphic(mark);
    // Set after the graphic is connected, so the mark is already known when the state changes.
    // Without "isOn" the toggle is set to off.
    toggle.SetIsOnWithoutNotify(p.Bool("isOn", false));
  });
  // Membership is written from the group's side: the template lists paths, and each toggle found
  // is pointed at this group. Without "toggles" only the switch-off rule is applied.
  Register<ToggleGroup>("ToggleGroup", [](ToggleGroup& group, GameObject& o, const Properties& p) {
    group.allowSwitchOff = p.Bool("allowSwitchOff", group.allowSwitchOff);
    if (!p.Has("toggles")) return;
    if (!p["toggles"].is_array()) throw std::runtime_error("scene template: " + p.where() + ".toggles must be an array of paths");
    for (const auto& path : p["toggles"]) {
      // A path that is no string, an object that is not found and an object without a Toggle all
      // end as nullptr and share the error below. Paths go straight to Find, without the "." case
      // that Reference handles.
      Transform* found = path.is_string() ? o.transform()->Find(path.get<std::string>()) : nullptr;
      Toggle* toggle = found ? found->gameObject()->GetComponent<Toggle>() : nullptr;
      if (toggle == nullptr)
        throw std::runtime_error("scene template: " + p.where() + ".toggles names " + path.dump() + ", which is no toggle below it");
      toggle->set_group(&group);
    }
  });
  Register<Slider>("Slider", ApplySlider);
  Register<Dropdown>("Dropdown", ApplyDropdown);
  Register<InputField>("InputField", ApplyInputField);
  Register<ScrollRect>("ScrollRect", [](ScrollRect& scroll, GameObject& o, const Properties& p) {
    // Content and viewport are assigned only if named; the remaining settings keep the component's
    // values when absent.
    if (GameObject* content = p.Reference(o, "content")) scroll.set_content(content->rectTransform());
    if (GameObject* viewport = p.Reference(o, "viewport")) scroll.set_viewport(viewport->rectTransform());
    scroll.horizontal = p.Bool("horizontal", scroll.horizontal);
    scroll.vertical = p.Bool("vertical", scroll.vertical);
    scroll.movementType = p.Enum("movementType", scroll.movementType,
                                 std::array<const char*, 3>{"Unrestricted", "Elastic", "Clamped"});
    scroll.elasticity = p.Float("elasticity", scroll.elasticity);
    scroll.inertia = p.Bool("inertia", scroll.inertia);
    scroll.decelerationRate = p.Float("decelerationRate", scroll.decelerationRate);
    scroll.scrollSensitivity = p.Float("scrollSensitivity", scroll.scrollSensitivity);
  });
}

}  // namespace

// Applies Text properties to a component the caller already holds, adding nothing to the object.
// The place is spelled as Register would spell it, so errors read the same on both routes.
void ApplyTextTemplate(Text& text, GameObject& object, const nlohmann::json& properties) {
  ApplyText(text, object, Properties(properties, object.name() + ".Text"));
}

// Errors name the component "Shadow" whatever type registered the object's effect.
void ApplyShadowTemplate(Shadow& shadow, GameObject& object, const nlohmann::json& properties) {
  Properties p(properties, object.name() + ".Shadow");
  shadow.set_effectColor(p.Colour("effectColor", shadow.effectColor()));
  shadow.set_effectDistance(p.Vec2("effectDistance", shadow.effectDistance()));
  shadow.set_useGraphicAlpha(p.Bool("useGraphicAlpha", shadow.useGraphicAlpha()));
}

// Not a pure partial update: range, whole-number mode and value are set even when their keys are
// absent, as in ApplySlider.
void ApplySliderTemplate(Slider& slider, GameObject& object, const nlohmann::json& properties) {
  ApplySlider(slider, object, Properties(properties, object.name() + ".Slider"));
}

// The "value" index is written even when the template omits it, so pass it along to keep a
// selection other than the first.
void ApplyDropdownTemplate(Dropdown& dropdown, GameObject& object, const nlohmann::json& properties) {
  ApplyDropdown(dropdown, object, Properties(properties, object.name() + ".Dropdown"));
}

// Pass "text" and "characterLimit" whenever they should survive, since ApplyInputField replaces
// both when they are absent.
void ApplyInputFieldTemplate(InputField& field, GameObject& object, const nlohmann::json& properties) {
  ApplyInputField(field, object, Properties(properties, object.name() + ".InputField"));
}

// Must run before a template that uses these type names is built, since the names become known to
// ComponentRegistry only here. A new widget type needs a Register call in one of the four groups
// below.
void RegisterWidgetTypes() {
  CanvasUpdateRegistry::Install();
  RegisterCanvasTypes();
  RegisterGraphicTypes();
  RegisterLayoutTypes();
  RegisterSelectableTypes();
}

}  // namespace engine::ui
