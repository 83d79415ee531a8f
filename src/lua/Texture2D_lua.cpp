// What scripts see of the engine's textures and sprites (Engine.Texture2D,
// Engine.Sprite): enough to create a texture, look at what was decoded into
// it and load raw bytes.
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "lua/LuaBindings.h"
#include "lua/binding/Binding.h"

namespace qz {
namespace {

using engine::FilterMode;
using engine::Texture2D;
using Bytes = std::vector<std::uint8_t>;

// Both script constructors come through here, so an unknown format code raises a binding error
// before any texture is created.
std::shared_ptr<Texture2D> NewTexture(int width, int height, int formatCode, bool mipChain) {
  auto format = engine::TextureFormats::FromCode(formatCode);
  if (!format) throw BindingError("unknown texture format code " + std::to_string(formatCode));
  return Texture2D::Create(width, height, *format, mipChain);
}

// Returns a separate copy of the first mip level only. If that level takes 64 bytes and 84 are
// held, the script gets the first 64; with a level size of 0 it gets all 84.
Bytes LevelZero(const Texture2D& texture) {
  auto bytes = texture.GetRawTextureData();
  std::size_t level = texture.LevelSize(0);
  if (level == 0 || level > bytes.size()) level = bytes.size();  // crunched: whatever was loaded
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(level));
}

}  // namespace

// Each type has its own check, so calling this again, or after one of the types was registered
// elsewhere, adds just those that are still absent.
void RegisterTexture2DBindings(BindingRegistry& registry) {
  if (!registry.Find(typeid(FilterMode)))
    registry.Enum<FilterMode>("Engine.FilterMode")
        .Value("Point", FilterMode::Point)
        .Value("Bilinear", FilterMode::Bilinear)
        .Value("Trilinear", FilterMode::Trilinear);
  // The two-argument constructor fills in format code 4 and a mip chain. Reading and loading raw
  // data are not symmetrical: the getter goes through LevelZero, while the loader hands over the
  // whole byte array it was given, so reading a mipmapped texture and loading the result elsewhere
  // carries the first level alone.
  if (!registry.Find(typeid(Texture2D)))
    registry.Class<Texture2D, engine::Object>("Engine.Texture2D")
        .Factory([](int width, int height) { return NewTexture(width, height, 4, true); })
        .Factory([](int width, int height, int format, bool mipChain) { return NewTexture(width, height, format, mipChain); })
        .PlainProperty("width", &Texture2D::width)
        .PlainProperty("height", &Texture2D::height)
        .PlainProperty("format", [](const Texture2D& t) { return static_cast<int>(t.format()); })
        .PlainProperty("filterMode", &Texture2D::filterMode, &Texture2D::set_filterMode)
        .PlainProperty("mipMapBias", &Texture2D::mipMapBias, &Texture2D::set_mipMapBias)
        .PlainProperty("mipmapCount", &Texture2D::mipmapCount)
        .Method("GetRawTextureData", [](const Texture2D& t) { return LevelZero(t); })
        .Method("LoadRawTextureData", [](Texture2D& t, const Bytes& bytes) { t.LoadRawTextureData(bytes); })
        .Method("Apply", [](Texture2D& t) { t.Apply(); }, [](Texture2D& t, bool updateMipmaps) { t.Apply(updateMipmaps); });
  // A sprite has getters only, so scripts cannot assign these properties.
  if (!registry.Find(typeid(engine::Sprite)))
    registry.Class<engine::Sprite, engine::Object>("Engine.Sprite")
        .Property("texture", [](const engine::Sprite& s) { return s.texture(); })
        .Property("rect", [](const engine::Sprite& s) {
          // Scripts receive four plain numbers in the order x, y, width, height. The list is built
          // on each read, so changing it does not alter the sprite.
          auto r = s.rect();
          return std::vector<double>{r.x, r.y, r.width, r.height};
        })
        .Property("border", [](const engine::Sprite& s) {
          // Same form as rect, but the order is x, y, z, w.
          auto b = s.border();
          return std::vector<double>{b.x, b.y, b.z, b.w};
        });
}

}  // namespace qz
