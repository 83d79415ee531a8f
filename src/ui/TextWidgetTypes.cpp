/*
 * Connects widget type names in scene templates to code that adds the component and fills it from
 * JSON. Register wraps each widget's function in a factory, and Value reads single properties
 * inside it. The current value of the new component serves as the fallback, so defaults stay in
 * the widget classes and a template lists only what differs.
 */
#include "ui/TextWidgetTypes.h"

#include <stdexcept>
#include <string>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/WidgetTypes.h"
#include "ui/BoxOutline.h"
#include "ui/CircleOutline.h"
#include "ui/LetterSpacing.h"
#include "ui/NonBreakingSpace.h"
#include "ui/Outline8.h"
#include "ui/UIGifImage.h"
#include "ui/UIText.h"
#include "ui/UITextBestFit.h"
#include "ui/UITextGif.h"

namespace qz {
namespace {

using nlohmann::json;

// A property of the template, or fallback when it is absent; a value of the
// wrong kind fails naming the property.
template <class T>
T Value(const json& properties, const char* name, T fallback) {
  auto it = properties.find(name);
  // Only a missing key gives the fallback; an explicit null is found and fails in the conversion
  // below.
  if (it == properties.end()) return fallback;
  try {
    // T comes from the fallback, so the widget's own type decides the conversion. JSON numbers
    // convert among themselves: 2.5 read as an int arrives as 2 without an error.
    return it->get<T>();
  } catch (const json::exception&) {
    throw std::runtime_error(std::string("scene template: property ") + name + " has the wrong kind of value: " +
                             it->dump());
  }
}

// T must be named at each call, because it cannot be deduced from a lambda. The lambdas must
// capture nothing, or they would not convert to the plain function pointer.
template <class T>
void Register(const char* type, void (*apply)(T&, engine::GameObject&, const json&)) {
  // The pointer is copied into the factory, which outlives this call.
  engine::ComponentRegistry::Register(type, [apply](engine::GameObject& object, const json& properties) {
    apply(*object.AddComponent<T>(), object, properties);
  });
}

}  // namespace

void RegisterTextWidgetTypes() {
  Register<UIText>("UIText", [](UIText& text, engine::GameObject& object, const json& p) {
    text.raycastFilter = Value(p, "raycastFilter", text.raycastFilter);
    engine::ui::ApplyTextTemplate(text, object, p);
  });
  Register<UIGifImage>("UIGifImage", [](UIGifImage& gif, engine::GameObject&, const json& p) {
    gif.updateInterval = Value(p, "updateInterval", gif.updateInterval);
    gif.roundInterval = Value(p, "roundInterval", gif.roundInterval);
  });
  Register<UITextGif>("UITextGif", [](UITextGif& gif, engine::GameObject&, const json& p) {
    gif.texts = Value(p, "texts", gif.texts);
    gif.interval = Value(p, "interval", gif.interval);
  });
  Register<UITextBestFit>("UITextBestFit", [](UITextBestFit& fit, engine::GameObject&, const json& p) {
    fit.charecterLimit = Value(p, "charecterLimit", fit.charecterLimit);
    fit.fitWidth = Value(p, "fitWidth", fit.fitWidth);
  });
  // It reads no properties, but the name must still be registered for templates to use it.
  Register<NonBreakingSpace>("NonBreakingSpace", [](NonBreakingSpace&, engine::GameObject&, const json&) {});
  Register<LetterSpacing>("LetterSpacing", [](LetterSpacing& spacing, engine::GameObject&, const json& p) {
    spacing.useRichText = Value(p, "useRichText", spacing.useRichText);
    spacing.basefit = Value(p, "basefit", spacing.basefit);
    // The setters run even when a property is absent, and then receive the value the getter just
    // returned.
    spacing.set_spacing(Value(p, "spacing", spacing.spacing()));
    spacing.set_ChineseSpacing(Value(p, "ChineseSpacing", spacing.ChineseSpacing()));
    spacing.set_EnglisSpacing(Value(p, "EnglisSpacing", spacing.EnglisSpacing()));
    spacing.set_NumbeSpacing(Value(p, "NumbeSpacing", spacing.NumbeSpacing()));
  });
  Register<Outline8>("Outline8", [](Outline8& outline, engine::GameObject& object, const json& p) {
    engine::ui::ApplyShadowTemplate(outline, object, p);
  });
  Register<BoxOutline>("BoxOutline", [](BoxOutline& outline, engine::GameObject& object, const json& p) {
    engine::ui::ApplyShadowTemplate(outline, object, p);
    outline.set_halfSampleCountX(Value(p, "halfSampleCountX", outline.halfSampleCountX()));
    outline.set_halfSampleCountY(Value(p, "halfSampleCountY", outline.halfSampleCountY()));
  });
  Register<CircleOutline>("CircleOutline", [](CircleOutline& outline, engine::GameObject& object, const json& p) {
    engine::ui::ApplyShadowTemplate(outline, object, p);
    // With only "circleCount": 3 in the template, the count becomes 3 and the two sample values
    // are set to what they already were.
    outline.set_circleCount(Value(p, "circleCount", outline.circleCount()));
    outline.set_firstSample(Value(p, "firstSample", outline.firstSample()));
    outline.set_sampleIncrement(Value(p, "sampleIncrement", outline.sampleIncrement()));
  });
}

}  // namespace qz
