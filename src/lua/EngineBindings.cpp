/*
 * Describes the engine's core classes to the Lua binding registry, so that scripts can create,
 * find and change engine objects. RegisterEngineBindings runs the two local registration
 * functions, then those of the UI and tween layers. RegisterObjects covers the object classes,
 * naming a base for each but Object; RegisterFacts covers classes used through static properties
 * and free-standing calls. IsAlive, AddComponent and GetComponent are raw Lua functions that read
 * the stack themselves; the other entries are typed functions and lambdas.
 */
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/ScreenCapture.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "lua/LuaBindings.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"

namespace qz {
namespace {

using engine::Component;
using engine::GameObject;
using engine::Object;
using engine::Transform;

// Engine.Object.IsAlive(value): an engine object that is not destroyed.
int IsAlive(lua_State* L) {
  const ObjectBox* box = ObjectBox::From(L, 1);
  // A missing box or a class without asObject gives false before the object is read, so the
  // pointer tests must stay ahead of destroyed().
  lua_pushboolean(L, box && box->cls->asObject && !box->cls->asObject(box->object.get())->destroyed());
  return 1;
}

// GameObject:AddComponent(type) and GetComponent(type): type is a component
// class table (Engine.UI.Text) or its full name.
int ComponentCall(lua_State* L, bool add) {
  auto& registry = BindingRegistry::From(L);
  // The cast is valid because CheckObject is given the GameObject class to check the first
  // argument against.
  auto* object = static_cast<GameObject*>(registry.CheckObject(L, 1, registry.ClassOf<GameObject>()));
  const ComponentTypes::Type* type = ComponentTypes::At(L, 2);
  if (type == nullptr)
    throw BindingError(std::string("GameObject.") + (add ? "AddComponent" : "GetComponent") +
                       ": argument #2 is no component class that scripts may use");
  Component* component = add ? type->add(*object) : type->get(*object);
  // Finding no component is an ordinary result: the script gets nil and can test for it, while a
  // bad type argument above is an error.
  if (component == nullptr) {
    lua_pushnil(L);
    return 1;
  }
  return PushResult(registry, L, component);
}

// Bases come before the classes that name them: Object, then GameObject and Component, then
// Behaviour and Transform. A Property given one function can only be read from scripts; a second
// function is its setter.
void RegisterObjects(BindingRegistry& registry) {
  registry.Class<Object>("Engine.Object")
      .Property("name", [](const Object& o) { return o.name(); }, [](Object& o, std::string name) { o.set_name(std::move(name)); })
      .Method("GetInstanceID", &Object::GetInstanceID)
      .Method("Destroy", [](Object* o) { Object::Destroy(o); })
      .Method("DestroyImmediate", [](Object* o) { Object::DestroyImmediate(o); })
      .RawMethod("IsAlive", IsAlive);
  // The active state is read through activeSelf and activeInHierarchy but changed through
  // SetActive, since neither property has a setter. layer can be written directly.
  registry.Class<GameObject, Object>("Engine.GameObject")
      .Factory([](std::string name) { return GameObject::Create(std::move(name)); })
      // Engine.GameObject(name, true): a UI object, laid out by a RectTransform.
      .Factory([](std::string name, bool withRectTransform) {
        return GameObject::Create(std::move(name), nullptr, withRectTransform);
      })
      .Method("Find", [](std::string_view name) { return GameObject::Find(name); })
      .Method("DontDestroyOnLoad", [](GameObject* o) { GameObject::DontDestroyOnLoad(o); })
      .Method("SetActive", &GameObject::SetActive)
      .RawMethod("AddComponent", [](lua_State* L) { return ComponentCall(L, true); })
      .RawMethod("GetComponent", [](lua_State* L) { return ComponentCall(L, false); })
      .Property("transform", &GameObject::transform)
      .Property("activeSelf", &GameObject::activeSelf)
      .Property("activeInHierarchy", &GameObject::activeInHierarchy)
      .Property("layer", &GameObject::layer, &GameObject::set_layer);
  registry.Class<Component, Object>("Engine.Component")
      .Property("gameObject", &Component::gameObject)
      .Property("transform", &Component::transform);
  registry.Class<engine::Behaviour, Component>("Engine.Behaviour")
      .Property("enabled", &engine::Behaviour::enabled, &engine::Behaviour::set_enabled)
      .Property("isActiveAndEnabled", &engine::Behaviour::isActiveAndEnabled);
  // parent has no setter, so scripts reparent with SetParent; its one-argument form leaves
  // worldPositionStays to the C++ side. The vector getters return by value: changing a field of
  // the result does not move the object, and a script must assign the whole vector, as in
  // t.localPosition = v.
  registry.Class<Transform, Component>("Engine.Transform")
      .Method("Find", [](const Transform& t, std::string_view path) { return t.Find(path); })
      .Method("GetChild", [](const Transform& t, int index) { return t.GetChild(index); })
      .Method("SetParent", [](Transform& t, Transform* parent) { t.SetParent(parent); },
              [](Transform& t, Transform* parent, bool worldPositionStays) { t.SetParent(parent, worldPositionStays); })
      .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
      .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
      .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
      .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
      .Property("parent", &Transform::parent)
      .Property("childCount", &Transform::childCount)
      .Property("root", [](Transform& t) { return t.root(); })
      .Property("position", [](const Transform& t) { return t.position(); },
                [](Transform& t, engine::Vector3 v) { t.set_position(v); })
      .Property("localPosition", [](const Transform& t) { return t.localPosition(); },
                [](Transform& t, engine::Vector3 v) { t.set_localPosition(v); })
      .Property("localScale", [](const Transform& t) { return t.localScale(); },
                [](Transform& t, engine::Vector3 v) { t.set_localScale(v); })
      .Property("localEulerAngles", [](const Transform& t) { return t.localEulerAngles(); },
                [](Transform& t, engine::Vector3 v) { t.set_localEulerAngles(v); })
      .Method("TransformPoint", [](const Transform& t, engine::Vector3 p) { return t.TransformPoint(p); })
      .Method("InverseTransformPoint", [](const Transform& t, engine::Vector3 p) { return t.InverseTransformPoint(p); });
}

// Each getter asks the engine when the property is read, so a script sees the current value and
// not one fixed at registration.
void RegisterFacts(BindingRegistry& registry) {
  using engine::Application;
  // Paths become strings with forward slashes, and the two enumerations become their integer
  // values, which scripts compare with numbers. Only targetFrameRate has a setter.
  registry.Class<Application>("Engine.Application")
      .StaticProperty("persistentDataPath", [] { return Application::persistentDataPath().generic_string(); })
      .StaticProperty("streamingAssetsPath", [] { return Application::streamingAssetsPath().generic_string(); })
      .StaticProperty("platform", [] { return static_cast<int>(Application::platform()); })
      .StaticProperty("internetReachability", [] { return static_cast<int>(Application::internetReachability()); })
      .StaticProperty("targetFrameRate", [] { return Application::targetFrameRate(); },
                      [](int rate) { Application::set_targetFrameRate(rate); })
      .Method("Quit", [] { Application::Quit(); });
  // The frame being made, written as NAME (below the data folder) once drawn.
  registry.Class<engine::ScreenCapture>("Engine.ScreenCapture").Method("CaptureScreenshot", [](const std::string& name) {
    engine::ScreenCapture::CaptureScreenshot(Application::persistentDataPath(), name);
  });
  using engine::Debug;
  registry.Class<Debug>("Engine.Debug")
      .Method("Log", [](const LuaValue& message) { Debug::Log(message.ToString()); })
      .Method("LogWarning", [](const LuaValue& message) { Debug::LogWarning(message.ToString()); })
      .Method("LogError", [](const LuaValue& message) { Debug::LogError(message.ToString()); });
  using engine::Time;
  // timeScale is the one entry with a setter; the clocks and the frame count can only be read.
  registry.Class<Time>("Engine.Time")
      .StaticProperty("time", [] { return Time::time(); })
      .StaticProperty("deltaTime", [] { return Time::deltaTime(); })
      .StaticProperty("unscaledTime", [] { return Time::unscaledTime(); })
      .StaticProperty("unscaledDeltaTime", [] { return Time::unscaledDeltaTime(); })
      .StaticProperty("realtimeSinceStartup", [] { return Time::realtimeSinceStartup(); })
      .StaticProperty("frameCount", [] { return Time::frameCount(); })
      .StaticProperty("timeScale", [] { return Time::timeScale(); }, [](double scale) { Time::set_timeScale(scale); });
}

}  // namespace

// The core classes go in first, then the layers above them. RegisterTexture2DBindings and
// RegisterLuaManagerBindings are not part of this call; the latter needs these classes and must
// run afterwards.
void RegisterEngineBindings(BindingRegistry& registry) {
  RegisterObjects(registry);
  RegisterFacts(registry);
  RegisterEngineUIBindings(registry);
  RegisterTweenBindings(registry);
}

}  // namespace qz
