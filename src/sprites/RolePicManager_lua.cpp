// What scripts see of the role picture packs.
#include "lua/binding/Binding.h"
#include "sprites/Jmp.h"
#include "sprites/RolePicManager.h"

namespace qz {

// Binds both Get and GetJMP to one lambda, so scripts get the same range check from either; Init
// is bound without the folder argument.
void RegisterRolePicManagerBindings(BindingRegistry& registry) {
  auto get = [](ERolePart part, int picId, std::optional<std::vector<int>> actions) {
    // The cast below would wrap silently, turning 65537 into picture 1.
    if (picId < 0 || picId > 0xFFFF) throw BindingError("RolePicManager.Get: picture id " + std::to_string(picId) + " is not 16-bit");
    return RolePicManager::Get(part, static_cast<std::uint16_t>(picId), actions);
  };
  registry.Class<RolePicManager>("RolePicManager")
      .Constructor<>()
      .Method("Init", [] { RolePicManager::Init(); })
      .Method("Clear", [] { RolePicManager::Clear(); })
      .Method("Get", get)
      .Method("GetJMP", get);
}

}  // namespace qz
