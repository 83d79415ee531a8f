// What scripts see of the texture manager (the global TextureManager), its
// use tags (ETextureUseType) and the bitmap decoder it holds.
#include "engine/Texture2D.h"
#include "engine/ui/RawImage.h"
#include "lua/LuaBindings.h"
#include "lua/binding/Binding.h"
#include "textures/TextureManager.h"

namespace qz {
namespace {

using TM = TextureManager;
using Bytes = std::vector<std::uint8_t>;

// Registers the bitmap types that TextureManager's members deal in: GetSimpleBmpData and
// DrawSimpleBmp work with SimpleBmpData, and the BmpLoader property holds a BMPLoader.
void RegisterBitmapClasses(BindingRegistry& registry) {
  // Only name is registered with Access::ReadWrite; the other fields take Field's default access.
  registry.Class<SimpleBmpData>("SimpleBmpData")
      .Field("name", &SimpleBmpData::name, Access::ReadWrite)
      .Field("width", &SimpleBmpData::width)
      .Field("height", &SimpleBmpData::height)
      .Field("bitsPerPixel", &SimpleBmpData::bitsPerPixel)
      .Field("rMask", &SimpleBmpData::rMask)
      .Field("gMask", &SimpleBmpData::gMask)
      .Field("bMask", &SimpleBmpData::bMask)
      .Field("aMask", &SimpleBmpData::aMask);
  // Unlike BMPLoader, neither this class nor SimpleBmpData registers a constructor here, so
  // scripts get such objects from C++ calls.
  registry.Class<BMPImage>("BMPImage")
      .Field("width", &BMPImage::width)
      .Field("height", &BMPImage::height)
      .Method("ToRGB24", &BMPImage::ToRGB24);
  // Both flags are members of one loader object, so setting them on a loader a script has built
  // leaves the one in TextureManager.BmpLoader alone. The lambdas pin the argument of both load
  // methods to a byte vector.
  registry.Class<BMPLoader>("BMPLoader")
      .Constructor<>()
      .Field("ReadPaletteAlpha", &BMPLoader::ReadPaletteAlpha, Access::ReadWrite)
      .Field("ForceAlphaReadWhenPossible", &BMPLoader::ForceAlphaReadWhenPossible, Access::ReadWrite)
      .Method("LoadBMP", [](const BMPLoader& loader, const Bytes& bytes) { return loader.LoadBMP(bytes); })
      .Method("LoadSimpleBmpData", [](const BMPLoader& loader, const Bytes& bytes) { return loader.LoadSimpleBmpData(bytes); });
}

}  // namespace

// Texture2D, the use tags and the bitmap classes are registered ahead of TextureManager, whose
// properties and methods take or return them.
void RegisterTextureManagerBindings(BindingRegistry& registry) {
  RegisterTexture2DBindings(registry);
  registry.Enum<ETextureUseType>("ETextureUseType")
      .Value("None", ETextureUseType::None)
      .Value("UI", ETextureUseType::UI)
      .Value("Scene", ETextureUseType::Scene)
      .Value("EffectLight", ETextureUseType::EffectLight)
      .Value("Fight", ETextureUseType::Fight)
      .Value("Event", ETextureUseType::Event)
      .Value("Role", ETextureUseType::Role);
  RegisterBitmapClasses(registry);
  // The methods are lambdas without an object argument that call static functions, so all script
  // instances work on the same shared state. Arguments are passed on unchecked; only the BmpLoader
  // setter tests its value.
  registry.Class<TM>("TextureManager")
      .Constructor<>()
      .StaticProperty("PMG_PACKEDNAME", [] { return TM::PMG_PACKEDNAME; })
      .StaticProperty("JMG_PACKEDNAME", [] { return TM::JMG_PACKEDNAME; })
      .StaticProperty("BmpLoader", [] { return TM::BmpLoader; },
                      [](std::shared_ptr<BMPLoader> loader) {
                        // An empty pointer is refused before the assignment, so the loader in use
                        // stays in place after the error.
                        if (!loader) throw BindingError("TextureManager.BmpLoader cannot be nil");
                        // This replaces the static itself, so code that reads TM::BmpLoader from
                        // now on sees the new loader.
                        TM::BmpLoader = std::move(loader);
                      })
      .Method("Init", [] { TM::Init(); })
      .Method("Clear", [] { TM::Clear(); })
      .Method("CheckTextureCost", [] { TM::CheckTextureCost(); })
      .Method("GetJpg", [](ETextureUseType use, std::string name) { return TM::GetJpg(use, std::move(name)); })
      .Method("GetBmp", [](ETextureUseType use, std::string name) { return TM::GetBmp(use, std::move(name)); })
      .Method("GetBmpByCallBack", [](ETextureUseType use, const std::string& name, TM::TextureCallback callback) {
        TM::GetBmpByCallBack(use, name, std::move(callback));
      })
      .Method("SetPng", [](ETextureUseType use, std::string name, engine::ui::RawImage* widget) {
        // The widget is passed on as a plain pointer: this binding neither owns it nor keeps it
        // alive.
        TM::SetPng(use, std::move(name), widget);
      })
      .Method("SetPngByCallBack", [](ETextureUseType use, const std::string& name, engine::ui::RawImage* widget,
                                     TM::BoolCallback callback) {
        TM::SetPngByCallBack(use, name, widget, std::move(callback));
      })
      .Method("GetPngSingleTexture", [](const std::string& name, TM::TextureCallback callback) {
        // Takes no use tag, unlike the other calls that fetch by name.
        TM::GetPngSingleTexture(name, std::move(callback));
      })
      .Method("ClearUseType", [](ETextureUseType use) { TM::ClearUseType(use); })
      .Method("DrawSimpleBmp", [](engine::Texture2D* texture, std::shared_ptr<SimpleBmpData> data, int start, int page) {
        TM::DrawSimpleBmp(texture, data, start, page);
      })
      .Method("DrawTexture", [](engine::Texture2D* texture, const Bytes& raw) { TM::DrawTexture(texture, raw); })
      .Method("GetSimpleBmpData", [](ETextureUseType use, const std::string& name) {
        return TM::GetSimpleBmpData(use, name);
      });
}

}  // namespace qz
