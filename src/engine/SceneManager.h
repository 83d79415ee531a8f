#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class GameObject;
class Component;
class Transform;

// Makes a component of a type named in a scene template and applies its
// properties. Subsystems register the component types they provide.
class ComponentRegistry {
 public:
  using Factory = std::function<void(GameObject& object, const nlohmann::json& properties)>;
  static void Register(const std::string& type, Factory factory);
  static bool Has(const std::string& type);
  // Throws std::runtime_error naming the type when it is unknown.
  static void Create(const std::string& type, GameObject& object, const nlohmann::json& properties);
  // An int property, or fallback when it is absent; throws std::runtime_error
  // naming it when the number lies outside the int range.
  static int IntProperty(const nlohmann::json& properties, const char* name, int fallback);

 private:
  static std::map<std::string, Factory>& Factories();
};

// The loaded scene: its root objects, the ones kept across loads, and scene
// templates read from JSON:
//   {"name": "Start", "objects": [
//     {"name": "UI", "active": true, "layer": 5,
//      "rect": {"anchorMin": [0,0], "anchorMax": [1,1], "pivot": [0.5,0.5],
//               "anchoredPosition": [0,0], "sizeDelta": [0,0]},
//      "position": [0,0,0], "scale": [1,1,1],
//      "components": [{"type": "Text", "text": "..."}],
//      "children": [ ... ]}]}
// An object with "rect" gets a RectTransform.
class SceneManager {
 public:
  // Objects nest at most this deep; building and destroying them recurse.
  static constexpr int kMaxDepth = 256;

  static const std::vector<std::shared_ptr<GameObject>>& Roots();
  static std::string activeSceneName();

  // Destroys every root object not kept across loads, then instantiates the
  // template. Throws std::runtime_error on a malformed template.
  static void LoadScene(const nlohmann::json& sceneTemplate);
  static void LoadSceneFile(const std::filesystem::path& path);
  // Instantiates one object description (and its children) under parent;
  // throws std::runtime_error when they would nest deeper than kMaxDepth.
  static std::shared_ptr<GameObject> Instantiate(const nlohmann::json& objectTemplate, Transform* parent = nullptr);
  // Destroys everything, persistent objects included (the frame loop's reset).
  static void Clear();

 private:
  friend class GameObject;
  friend class Transform;
  static void AddRoot(std::shared_ptr<GameObject> object);
  static void RemoveRoot(const GameObject* object);
  static void MarkPersistent(GameObject* object);
};

}  // namespace engine
