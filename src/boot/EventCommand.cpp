/*
 * Passes a server event from the framework's messages into Lua, leaving quietly when there is no
 * body or no Lua manager.
 */
#include "boot/EventCommand.h"

#include <any>

#include "boot/ManagerName.h"
#include "compression/DataBuffer.h"
#include "engine/Debug.h"
#include "engine/framework/Facade.h"
#include "lua/LuaManager.h"

namespace qz {

void EventCommand::Execute(const engine::Message& message) {
  if (!message.hasBody()) return;
  // The pointer form of any_cast gives null for another type instead of throwing.
  const auto* event = std::any_cast<ServerEvent>(&message.body);
  if (!event) {
    engine::Debug::LogError("EventCommand: the body of " + message.name + " is not a server event");
    return;
  }
  auto* lua = engine::Facade::Instance().GetManager<LuaManager>(ManagerName::Lua);
  if (!lua) return;
  // A double holds each 32-bit key exactly.
  lua->CallFunction("EventManager.OnEvent", static_cast<double>(event->key), event->buffer);
}

}  // namespace qz
