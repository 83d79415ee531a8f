/*
 * Maps message names to command factories and manager names to components. Sending a message
 * builds and runs a new command from each factory registered for it. Managers and their scene
 * object are held by weak references only, so lookups check that they are still alive.
 */
#include "engine/framework/Facade.h"

#include "engine/Debug.h"

namespace engine {

Facade& Facade::Instance() {
  static Facade facade;
  return facade;
}

void Facade::RegisterCommand(const std::string& name, CommandFactory factory, Runs runs) {
  // Adds to the list without looking for duplicates; a factory registered twice runs twice per
  // message.
  commands_[name].push_back(Registration{std::move(factory), runs});
}

void Facade::RemoveCommand(const std::string& name) { commands_.erase(name); }

bool Facade::HasCommand(const std::string& name) const { return commands_.contains(name); }

void Facade::SendMessageCommand(const std::string& name, std::any body, const std::string& type) {
  auto found = commands_.find(name);
  if (found == commands_.end()) return;
  // Run-once commands leave before they run, so a command that sends its own
  // message again does not run twice.
  std::vector<Registration> toRun = found->second;
  std::erase_if(found->second, [](const Registration& r) { return r.runs == Runs::Once; });
  if (found->second.empty()) commands_.erase(found);
  Message message{name, std::move(body), type};
  // Iterates over the copy, so a command may register or remove commands, even for this name,
  // without disturbing the loop.
  for (const Registration& registration : toRun) registration.factory()->Execute(message);
}

Behaviour* Facade::FindManager(const std::string& name) const {
  auto found = managers_.find(name);
  if (found == managers_.end()) return nullptr;
  std::shared_ptr<Object> manager = found->second.lock();
  // An object can be destroyed while something still holds a reference to it, so a successful lock
  // alone is not enough.
  if (!Object::IsAlive(manager)) return nullptr;
  return dynamic_cast<Behaviour*>(manager.get());
}

void Facade::RemoveManager(const std::string& name) {
  auto found = managers_.find(name);
  if (found == managers_.end()) return;
  if (std::shared_ptr<Object> manager = found->second.lock()) Object::Destroy(manager);
  managers_.erase(found);
}

std::vector<std::string> Facade::ManagerNames() const {
  std::vector<std::string> names;
  for (const auto& [name, manager] : managers_)
    if (FindManager(name)) names.push_back(name);
  return names;
}

GameObject* Facade::ManagerObject() {
  std::shared_ptr<GameObject> object = managerObject_.lock();
  // Creates the object on first use and again after it was destroyed.
  if (!Object::IsAlive(object)) {
    object = GameObject::Create(kManagerObjectName);
    managerObject_ = object;
  }
  return object.get();
}

void Facade::Register(const std::string& name, Behaviour* manager) { managers_[name] = manager->weak_from_this(); }

// Drops only the references; unlike RemoveManager it destroys no manager.
void Facade::Reset() {
  commands_.clear();
  managers_.clear();
  managerObject_.reset();
}

}  // namespace engine
