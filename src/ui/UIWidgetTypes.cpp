/*
 * Registers factories that add a widget to an object and fill its fields from a scene template's
 * JSON. Registration itself creates nothing; the work happens when the registry runs a factory.
 * The helpers above the registration share one pattern: a missing key yields a default, while a
 * key holding the wrong type throws an error that names the object, the component and the
 * property.
 */
#include "ui/UIWidgetTypes.h"

#include <stdexcept>
#include <string>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "ui/UIFocusEffect.h"
#include "ui/UIPolygon.h"
#include "ui/UIRawImage.h"
#include "ui/UIRawImageEx.h"
#include "ui/UIRawImageRaycastMask.h"
#include "ui/UIScaleTabGroup.h"
#include "ui/UIScrollContent.h"
#include "ui/UIScrollController.h"
#include "ui/UIScrollOnCenter.h"
#include "ui/UIScrollSnap.h"

namespace qz {
namespace {

using engine::GameObject;
using nlohmann::json;

// For an object "Shop" this gives "scene template: Shop.UIPolygon.Rotation", to which the caller
// adds what was expected.
std::string Where(const GameObject& object, const char* type, const char* name) {
  return "scene template: " + object.name() + "." + type + "." + name;
}

float Number(const json& p, const GameObject& o, const char* type, const char* name, float fallback) {
  auto found = p.find(name);
  if (found == p.end()) return fallback;
  // Integers pass as numbers, so 3 is read as 3.0. An explicit null is a present key and throws
  // instead of giving the fallback.
  if (!found->is_number()) throw std::runtime_error(Where(o, type, name) + " must be a number");
  return found->get<float>();
}

bool Flag(const json& p, const GameObject& o, const char* type, const char* name, bool fallback) {
  auto found = p.find(name);
  if (found == p.end()) return fallback;
  // There is no conversion: 0, 1 and "true" are all refused.
  if (!found->is_boolean()) throw std::runtime_error(Where(o, type, name) + " must be true or false");
  return found->get<bool>();
}

engine::Vector2 Pair(const json& p, const GameObject& o, const char* type, const char* name, engine::Vector2 fallback) {
  auto found = p.find(name);
  if (found == p.end()) return fallback;
  // The order matters: the elements are indexed only once the value is known to be an array of
  // exactly two, so [1] or [1, 2, 3] ends in the error below.
  if (!found->is_array() || found->size() != 2 || !(*found)[0].is_number() || !(*found)[1].is_number())
    throw std::runtime_error(Where(o, type, name) + " must be two numbers");
  return {(*found)[0].get<float>(), (*found)[1].get<float>()};
}

std::string Path(const json& p, const GameObject& o, const char* type, const char* name) {
  auto found = p.find(name);
  // Unlike the other helpers this one takes no fallback: a missing key gives an empty path. The
  // path is not looked up here, so a misspelt one raises no error at this point.
  if (found == p.end()) return {};
  if (!found->is_string()) throw std::runtime_error(Where(o, type, name) + " must be a path below the object");
  return found->get<std::string>();
}

}  // namespace

void RegisterUIWidgetTypes() {
  using engine::ComponentRegistry;
  ComponentRegistry::Register("UIScrollContent", [](GameObject& o, const json& p) {
    // The component is added before its properties are read because its own field values serve as
    // the fallbacks; a default changed in the class thus reaches templates that omit the key.
    auto* list = o.AddComponent<UIScrollContent>();
    list->spacing = Pair(p, o, "UIScrollContent", "spacing", list->spacing);
    list->border = Pair(p, o, "UIScrollContent", "border", list->border);
    list->autoFit = Flag(p, o, "UIScrollContent", "autoFit", list->autoFit);
  });
  // The properties are ignored: whatever the template lists for this type is neither read nor
  // checked.
  ComponentRegistry::Register("UIScrollController", [](GameObject& o, const json&) { o.AddComponent<UIScrollController>(); });
  ComponentRegistry::Register("UIScrollSnap", [](GameObject& o, const json& p) {
    auto* snap = o.AddComponent<UIScrollSnap>();
    // Integers go through the registry's IntProperty, which is given only the key and the
    // fallback, not the object or type name that the local helpers put in their errors.
    snap->startingIndex = ComponentRegistry::IntProperty(p, "startingIndex", snap->startingIndex);
    snap->wrapAround = Flag(p, o, "UIScrollSnap", "wrapAround", snap->wrapAround);
    snap->lerpTimeMilliSeconds = Number(p, o, "UIScrollSnap", "lerpTimeMilliSeconds", snap->lerpTimeMilliSeconds);
    snap->triggerPercent = Number(p, o, "UIScrollSnap", "triggerPercent", snap->triggerPercent);
    snap->triggerAcceleration = Number(p, o, "UIScrollSnap", "triggerAcceleration", snap->triggerAcceleration);
  });
  ComponentRegistry::Register("UIScrollOnCenter", [](GameObject& o, const json& p) {
    auto* center = o.AddComponent<UIScrollOnCenter>();
    center->moveSpeed = Number(p, o, "UIScrollOnCenter", "moveSpeed", center->moveSpeed);
    center->stopThreshold = Number(p, o, "UIScrollOnCenter", "stopThreshold", center->stopThreshold);
    center->moveRange = Number(p, o, "UIScrollOnCenter", "moveRange", center->moveRange);
    center->OnePageClosePoint = Flag(p, o, "UIScrollOnCenter", "OnePageClosePoint", center->OnePageClosePoint);
    // The template key differs from the field: "pagePoint" fills pagePointPath and "pageSwitch"
    // fills pageSwitchPath.
    center->pagePointPath = Path(p, o, "UIScrollOnCenter", "pagePoint");
    center->pageSwitchPath = Path(p, o, "UIScrollOnCenter", "pageSwitch");
  });
  ComponentRegistry::Register("UIScaleTabGroup", [](GameObject& o, const json& p) {
    auto* group = o.AddComponent<UIScaleTabGroup>();
    // Only 0 selects Horizontal; 1, 2 or a negative number all select Vertical. A missing key
    // counts as 1 and so gives Vertical, whatever the component held before.
    group->increaseDirect = ComponentRegistry::IntProperty(p, "increaseDirect", 1) == 0 ? UIScaleTabGroup::Axis::Horizontal
                                                                                        : UIScaleTabGroup::Axis::Vertical;
    group->duration = Number(p, o, "UIScaleTabGroup", "duration", group->duration);
    group->padding = Pair(p, o, "UIScaleTabGroup", "padding", group->padding);
    group->baseObjectPath = Path(p, o, "UIScaleTabGroup", "baseObject");
  });
  ComponentRegistry::Register("UIPolygon", [](GameObject& o, const json& p) {
    auto* chart = o.AddComponent<UIPolygon>();
    chart->Sides = ComponentRegistry::IntProperty(p, "Sides", chart->Sides);
    chart->BackgroundSides = ComponentRegistry::IntProperty(p, "BackgroundSides", chart->BackgroundSides);
    // Keys are matched exactly, capitals included: "thickness" would not be found, and the chart
    // would keep its own value without an error.
    chart->Thickness = Number(p, o, "UIPolygon", "Thickness", chart->Thickness);
    chart->Rotation = Number(p, o, "UIPolygon", "Rotation", chart->Rotation);
  });
  ComponentRegistry::Register("UIRawImage", [](GameObject& o, const json& p) {
    auto* image = o.AddComponent<UIRawImage>();
    image->shiftCount = ComponentRegistry::IntProperty(p, "shiftCount", image->shiftCount);
    image->shiftInterval = Number(p, o, "UIRawImage", "shiftInterval", image->shiftInterval);
  });
  ComponentRegistry::Register("UIRawImageEx", [](GameObject& o, const json& p) {
    auto* image = o.AddComponent<UIRawImageEx>();
    image->TextureCount = ComponentRegistry::IntProperty(p, "TextureCount", image->TextureCount);
    image->changeInterval = Number(p, o, "UIRawImageEx", "changeInterval", image->changeInterval);
  });
  ComponentRegistry::Register("UIRawImageRaycastMask",
                              [](GameObject& o, const json&) { o.AddComponent<UIRawImageRaycastMask>(); });
  ComponentRegistry::Register("UIFocusEffect", [](GameObject& o, const json& p) {
    // The fallback is the fixed 1000 and not the component's own value, so a default changed in
    // the class has no effect on objects made here.
    o.AddComponent<UIFocusEffect>()->maxRaduis = Number(p, o, "UIFocusEffect", "maxRaduis", 1000);
  });
}

}  // namespace qz
