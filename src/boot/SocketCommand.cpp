/*
 * Forwards the event that NetworkManager::Update put in the message body to Lua, with its key as a
 * double. Without a LuaManager the event is dropped.
 */
#include "boot/SocketCommand.h"

#include <any>

#include "boot/EventCommand.h"
#include "boot/ManagerName.h"
#include "compression/DataBuffer.h"
#include "engine/framework/Facade.h"
#include "lua/LuaManager.h"

namespace qz {

void SocketCommand::Execute(const engine::Message& message) {
  // The pointer form of any_cast yields null for another body type instead of throwing.
  const auto* event = std::any_cast<ServerEvent>(&message.body);
  if (!event) return;
  if (auto* lua = engine::Facade::Instance().GetManager<LuaManager>(ManagerName::Lua))
    lua->CallFunction("Network.OnSocket", static_cast<double>(event->key), event->buffer);
}

}  // namespace qz
