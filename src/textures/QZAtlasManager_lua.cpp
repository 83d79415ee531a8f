// What scripts see of the atlas manager (the global QZAtlasManager).
#include "engine/Sprite.h"
#include "lua/LuaBindings.h"
#include "lua/binding/Binding.h"
#include "textures/QZAtlasManager.h"

namespace qz {

void RegisterAtlasManagerBindings(BindingRegistry& registry) {
  RegisterTexture2DBindings(registry);
  QZAtlasManager::RegisterAssetType();
  using AM = QZAtlasManager;
  // Initialize and Get are bound without an atlas parameter and work on the class itself, while
  // Add and the indexer act on the atlas object the script holds.
  registry.Class<AM, engine::Object>("QZAtlasManager")
      .Constructor<>()
      .Method("Initialize", [] { AM::Initialize(); })
      .Method("Get", [](const std::string& atlasName, const std::string& spriteName) { return AM::Get(atlasName, spriteName); })
      .Method("Add", [](AM& atlas, const std::string& atlasName, std::shared_ptr<engine::Sprite> sprite) {
        // The sprite arrives as its own shared pointer, so moving it passes that ownership on
        // without touching the reference count again.
        atlas.Add(atlasName, std::move(sprite));
      })
      .Indexer([](const AM& atlas, const std::string& spriteName) { return atlas.Item(spriteName); })
      .StaticProperty("initialized", [] { return AM::initialized; }, [](bool value) { AM::initialized = value; })
      .Field("atlasNames", &AM::atlasNames, Access::ReadWrite)
      .Field("sprites", &AM::sprites, Access::ReadWrite);
}

}  // namespace qz
