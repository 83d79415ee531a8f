/*
 * Wires up the framework at start: first the command that receives socket events, then the
 * managers. NetworkManager::OnInit and SocketCommand both look up LuaManager by name, so it is
 * added ahead of the network side.
 */
#include "boot/StartUpCommand.h"

#include "boot/AppConst.h"
#include "boot/GameManager.h"
#include "boot/ManagerName.h"
#include "boot/NetworkManager.h"
#include "boot/NotiConst.h"
#include "boot/ObjectPoolManager.h"
#include "boot/SocketCommand.h"
#include "engine/framework/Facade.h"
#include "lua/LuaManager.h"

namespace qz {

void StartUpCommand::Execute(const engine::Message& /*message*/) {
  engine::Facade& facade = engine::Facade::Instance();
  facade.RegisterCommand<SocketCommand>(NotiConst::DISPATCH_MESSAGE);
  // Set before AddManager creates the LuaManager below.
  LuaManager::SetBundleMode(AppConst::LuaBundleMode);
  facade.AddManager<LuaManager>(ManagerName::Lua);
  facade.AddManager<NetworkManager>(ManagerName::Network);
  facade.AddManager<ObjectPoolManager>(ManagerName::ObjectPool);
  facade.AddManager<GameManager>(ManagerName::Game);
}

}  // namespace qz
