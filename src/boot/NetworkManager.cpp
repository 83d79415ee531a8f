/*
 * Passes server events from whichever thread calls AddEvent to the message system, with mutex_
 * guarding the queue between them. Unload drops events that Update has not yet taken.
 */
#include "boot/NetworkManager.h"

#include "boot/ManagerName.h"
#include "boot/NotiConst.h"
#include "compression/DataBuffer.h"
#include "lua/LuaManager.h"

namespace qz {

void NetworkManager::OnInit() {
  if (auto* lua = GetManager<LuaManager>(ManagerName::Lua)) lua->CallFunction("Network.Start");
}

void NetworkManager::Unload() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

void NetworkManager::AddEvent(std::int32_t key, std::shared_ptr<DataBuffer> buffer) {
  std::lock_guard lock(mutex_);
  events_.push_back(ServerEvent{key, std::move(buffer)});
}

void NetworkManager::Update() {
  std::vector<ServerEvent> events;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties the queue under the lock and lets the dispatch below run without it, so a
    // handler may call AddEvent; its event waits for the next Update.
    events.swap(events_);
  }
  for (ServerEvent& event : events) facade().SendMessageCommand(NotiConst::DISPATCH_MESSAGE, std::move(event));
}

}  // namespace qz
