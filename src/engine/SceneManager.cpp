/*
 * Turns JSON scene templates into GameObject trees and keeps the process-wide list of root
 * objects. LoadSceneFile parses a file and hands it to LoadScene, which destroys the roots not
 * marked persistent and calls Instantiate for each described object. Instantiate recurses into
 * children and passes each component to the factory registered under its type, so factories must
 * be registered before a template that names them is loaded. The scene state and the factory table
 * are static and take no lock.
 */
#include "engine/SceneManager.h"

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>

#include "engine/GameObject.h"
#include "engine/WholeFile.h"

namespace engine {
namespace {

struct SceneState {
  // These shared pointers give the list a share in owning every root object.
  std::vector<std::shared_ptr<GameObject>> roots;
  // Raw pointers used only as keys for identity. RemoveRoot erases the entry along with the root,
  // so a later object at the same address does not count as persistent.
  std::set<const GameObject*> persistent;
  std::string name;
};

// Built on the first call, so code that runs during static initialisation can already use it.
SceneState& State() {
  static SceneState state;
  return state;
}

Vector2 ReadVector2(const nlohmann::json& value, const std::string& what) {
  // Only the shape is checked here. An element that is not a number makes get throw the JSON
  // library's error, which Instantiate rewraps with the object's name.
  if (!value.is_array() || value.size() != 2) throw std::runtime_error("scene template: " + what + " must be [x, y]");
  return {value[0].get<float>(), value[1].get<float>()};
}

Vector3 ReadVector3(const nlohmann::json& value, const std::string& what) {
  if (!value.is_array() || value.size() != 3)
    throw std::runtime_error("scene template: " + what + " must be [x, y, z]");
  return {value[0].get<float>(), value[1].get<float>(), value[2].get<float>()};
}

// The member by reference, or an empty array when it is absent; value() would
// copy it, and so copy every object once for each of its ancestors.
const nlohmann::json& Member(const nlohmann::json& object, const char* name) {
  // Static because the function returns a reference, which must stay valid after the call.
  static const nlohmann::json kNone = nlohmann::json::array();
  auto found = object.find(name);
  return found == object.end() ? kNone : *found;
}

// Calls a setter only for keys that are present, so the others keep what the new RectTransform
// started with. The contains tests are required: operator[] on a const JSON object must not be
// given a missing key.
void ApplyRect(RectTransform& rect, const nlohmann::json& values, const std::string& where) {
  if (values.contains("anchorMin")) rect.set_anchorMin(ReadVector2(values["anchorMin"], where + ".anchorMin"));
  if (values.contains("anchorMax")) rect.set_anchorMax(ReadVector2(values["anchorMax"], where + ".anchorMax"));
  if (values.contains("pivot")) rect.set_pivot(ReadVector2(values["pivot"], where + ".pivot"));
  if (values.contains("anchoredPosition"))
    rect.set_anchoredPosition(ReadVector2(values["anchoredPosition"], where + ".anchoredPosition"));
  if (values.contains("sizeDelta")) rect.set_sizeDelta(ReadVector2(values["sizeDelta"], where + ".sizeDelta"));
}

}  // namespace

void ComponentRegistry::Register(const std::string& type, Factory factory) {
  // Registering a type again replaces its earlier factory.
  Factories().insert_or_assign(type, std::move(factory));
}

bool ComponentRegistry::Has(const std::string& type) { return Factories().count(type) != 0; }

void ComponentRegistry::Create(const std::string& type, GameObject& object, const nlohmann::json& properties) {
  auto it = Factories().find(type);
  if (it == Factories().end())
    throw std::runtime_error("scene template: unknown component type '" + type + "' on '" + object.name() + "'");
  // The factory gets the whole component description, the "type" member included.
  it->second(object, properties);
}

int ComponentRegistry::IntProperty(const nlohmann::json& properties, const char* name, int fallback) {
  auto found = properties.find(name);
  if (found == properties.end()) return fallback;
  if (found->is_number()) {
    double number = found->get<double>();
    // The bounds are exclusive and one beyond the int range, so 2147483647.5 passes and is
    // truncated to 2147483647, while 2147483648 is refused. The negated form refuses NaN too.
    // Checking first matters because converting an out-of-range double to int is undefined.
    if (!(number > std::numeric_limits<int>::min() - 1.0 && number < std::numeric_limits<int>::max() + 1.0))
      throw std::runtime_error(std::string("scene template: \"") + name + "\" is outside the int range");
  }
  // A text value skips the range check and makes get throw the JSON library's type error.
  return found->get<int>();
}

std::map<std::string, ComponentRegistry::Factory>& ComponentRegistry::Factories() {
  static std::map<std::string, Factory> factories;
  return factories;
}

// This is the live list, not a copy: adding or removing a root can invalidate iterators over it.
const std::vector<std::shared_ptr<GameObject>>& SceneManager::Roots() { return State().roots; }

std::string SceneManager::activeSceneName() { return State().name; }

std::shared_ptr<GameObject> SceneManager::Instantiate(const nlohmann::json& description, Transform* parent) {
  if (!description.is_object() || !description.contains("name") || !description["name"].is_string())
    throw std::runtime_error("scene template: every object needs a \"name\" text");
  std::string name = description["name"].get<std::string>();
  // Counts this object plus all its ancestors: a root has depth 1, and a child of an object at
  // depth 256 gets 257 and is refused before anything is created.
  int depth = 1;
  for (Transform* ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent()) ++depth;
  if (depth > kMaxDepth)
    throw std::runtime_error("scene template: object '" + name + "' nests deeper than " + std::to_string(kMaxDepth));
  // A member of the wrong type makes the JSON library throw its own error type.
  try {
    // Needed before creation, because Create is told then which kind of transform the object gets.
    bool isRect = description.contains("rect");
    auto object = GameObject::Create(name, parent, isRect);
    // Build inactive so that components wake only once the object is complete.
    bool active = description.value("active", true);
    object->SetActive(false);
    if (isRect) ApplyRect(*object->rectTransform(), description["rect"], name + ".rect");
    if (description.contains("position"))
      object->transform()->set_localPosition(ReadVector3(description["position"], name + ".position"));
    if (description.contains("scale"))
      object->transform()->set_localScale(ReadVector3(description["scale"], name + ".scale"));
    object->set_layer(ComponentRegistry::IntProperty(description, "layer", 0));
    // Children come before this object's own components, so a component factory finds the whole
    // subtree in place.
    for (const auto& child : Member(description, "children"))
      Instantiate(child, object->transform());
    for (const auto& component : Member(description, "components")) {
      if (!component.is_object() || !component.contains("type") || !component["type"].is_string())
        throw std::runtime_error("scene template: a component of '" + name + "' has no \"type\"");
      ComponentRegistry::Create(component["type"].get<std::string>(), *object, component);
    }
    // The last step, after children and components, so an active object is switched on only when
    // complete.
    object->SetActive(active);
    return object;
  } catch (const nlohmann::json::exception& failure) {
    // The innermost failing object is the one named: this runtime_error is not a JSON exception,
    // so the enclosing Instantiate calls let it pass unchanged.
    throw std::runtime_error("scene template: object '" + name + "': " + failure.what());
  }
}

void SceneManager::LoadScene(const nlohmann::json& sceneTemplate) {
  // The top-level checks come before any destruction, so a template failing them leaves the
  // current scene as it was. Errors inside single objects surface only later, after the old roots
  // are gone.
  if (!sceneTemplate.is_object() || !sceneTemplate.contains("objects") || !sceneTemplate["objects"].is_array())
    throw std::runtime_error("scene template: needs an \"objects\" array");
  if (sceneTemplate.contains("name") && !sceneTemplate["name"].is_string())
    throw std::runtime_error("scene template: \"name\" must be a text");
  // Iterates over a copy, which keeps the loop valid and the objects alive if destroying one
  // changes the live list.
  auto roots = State().roots;
  for (auto& root : roots)
    if (!State().persistent.count(root.get())) Object::DestroyImmediate(root.get());
  // A template without a name clears the previous scene's name.
  State().name = sceneTemplate.value("name", "");
  for (const auto& description : sceneTemplate["objects"]) Instantiate(description);
}

void SceneManager::LoadSceneFile(const std::filesystem::path& path) {
  std::error_code error;
  std::optional<std::string> text = WholeFile::TryReadText(path, WholeFile::kNoLimit, error);
  if (!text) throw std::runtime_error("cannot open scene template " + path.string());
  nlohmann::json parsed;
  try {
    // Only syntax errors are caught here. LoadScene runs outside the try block, so its own
    // messages pass through without the path.
    parsed = nlohmann::json::parse(*text);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error("scene template " + path.string() + ": " + e.what());
  }
  LoadScene(parsed);
}

void SceneManager::Clear() {
  // A copy for the same reason as in LoadScene, but without the persistence test.
  auto roots = State().roots;
  for (auto& root : roots) Object::DestroyImmediate(root.get());
  State().roots.clear();
  State().persistent.clear();
  State().name.clear();
}

void SceneManager::AddRoot(std::shared_ptr<GameObject> object) {
  auto& roots = State().roots;
  // Adding an object twice keeps its first position, so roots stay in the order they were added.
  if (std::find(roots.begin(), roots.end(), object) == roots.end()) roots.push_back(std::move(object));
}

void SceneManager::RemoveRoot(const GameObject* object) {
  std::erase_if(State().roots, [&](const std::shared_ptr<GameObject>& root) { return root.get() == object; });
  // The line above may have released the last owner, so the pointer serves only as a key here and
  // must not be dereferenced.
  State().persistent.erase(object);
}

// LoadScene looks up roots only, so a mark on a child object does not by itself protect it when
// its root is destroyed.
void SceneManager::MarkPersistent(GameObject* object) { State().persistent.insert(object); }

}  // namespace engine
