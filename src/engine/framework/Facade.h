#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/framework/FrameworkCommand.h"

namespace engine {

// The framework's message facade and manager registry. Commands are
// registered for message names and run (a fresh instance each time) when the
// message is sent, once or every time. Managers are components of one
// framework scene object, registered by name.
class Facade {
 public:
  using CommandFactory = std::function<std::unique_ptr<FrameworkCommand>()>;
  enum class Runs { Always, Once };

  static Facade& Instance();

  void RegisterCommand(const std::string& name, CommandFactory factory, Runs runs = Runs::Always);
  template <class C>
  void RegisterCommand(const std::string& name, Runs runs = Runs::Always) {
    RegisterCommand(name, [] { return std::make_unique<C>(); }, runs);
  }
  void RemoveCommand(const std::string& name);
  bool HasCommand(const std::string& name) const;
  // Runs the commands of the message's name; a message without commands is
  // ignored.
  void SendMessageCommand(const std::string& name, std::any body = {}, const std::string& type = {});

  // Creates manager T on the framework object (its creation step runs at
  // once) and registers it under name; an existing live manager of that name
  // is returned instead.
  template <class T>
  T* AddManager(const std::string& name) {
    if (T* existing = GetManager<T>(name)) return existing;
    T* manager = ManagerObject()->AddComponent<T>();
    Register(name, manager);
    return manager;
  }
  // The live manager registered under exactly this name, or nullptr.
  template <class T>
  T* GetManager(const std::string& name) const {
    return dynamic_cast<T*>(FindManager(name));
  }
  Behaviour* FindManager(const std::string& name) const;
  void RemoveManager(const std::string& name);
  std::vector<std::string> ManagerNames() const;

  // The framework's scene object that carries the managers ("GameManager").
  GameObject* ManagerObject();
  static constexpr const char* kManagerObjectName = "GameManager";

  // Forgets every command and manager (tests; a fresh engine).
  void Reset();

 private:
  struct Registration {
    CommandFactory factory;
    Runs runs;
  };
  void Register(const std::string& name, Behaviour* manager);

  std::map<std::string, std::vector<Registration>> commands_;
  std::map<std::string, std::weak_ptr<Object>> managers_;
  std::weak_ptr<GameObject> managerObject_;
};

}  // namespace engine
