/*
 * Collects the registrations of all the folders included here, from the engine and Lua manager to
 * sprites, textures, services and UI, into one function that fills a single registry. LuaManager
 * receives that function as a callback, so the registry is supplied when it is called and not when
 * it is installed. Nothing returns a result, so a failing registration has no return value to
 * report through.
 */
#include "boot/ClientBindings.h"

#include "compression/CompressionBindings.h"
#include "download/DownloadBindings.h"
#include "lua/LuaBindings.h"
#include "lua/LuaManager.h"
#include "resources/ResourceBindings.h"
#include "services/ServiceBindings.h"
#include "sprites/SpriteBindings.h"
#include "textures/TextureBindings.h"
#include "ui/UIBindings.h"

namespace qz {

void RegisterClientBindings(BindingRegistry& registry) {
  RegisterEngineBindings(registry);
  RegisterLuaManagerBindings(registry);
  RegisterFrameworkBindings(registry);
  // Besides filling the registry, this one adds an entry to ComponentTypes, so running it has an
  // effect outside the registry passed in.
  RegisterGameManagerBindings(registry);
  RegisterDataBufferBindings(registry);
  RegisterResourceManagerBindings(registry);
  RegisterUILuaEventBindings(registry);
  RegisterUISliderBindings(registry);
  RegisterUIDropdownBindings(registry);
  RegisterUIInputFieldBindings(registry);
  RegisterUIControllerBindings(registry);
  RegisterTextCheckerBindings(registry);
  RegisterSizeFitterBindings(registry);
  RegisterGradientColorBindings(registry);
  RegisterUITextBindings(registry);
  RegisterQZHttpBindings(registry);
  RegisterTextureManagerBindings(registry);
  RegisterAtlasManagerBindings(registry);
  RegisterTexturePoolBindings(registry);
  RegisterVKColorBindings(registry);
  RegisterJmpBindings(registry);
  RegisterRolePicManagerBindings(registry);
  RegisterJmpAtlasMakerBindings(registry);
  RegisterJmpDrawerBindings(registry);
  RegisterLuaHelperBindings(registry);
  RegisterSignInBindings(registry);
  RegisterAnalyticsBindings(registry);
  RegisterTweenPackBindings(registry);
  RegisterUIScrollContentBindings(registry);
  RegisterUIScrollSnapBindings(registry);
  RegisterUIScaleTabGroupBindings(registry);
  RegisterUIPolygonBindings(registry);
  RegisterUIRawImageBindings(registry);
  RegisterQZParticleManagerBindings(registry);
}

void InstallClientBindings() { LuaManager::SetBindingInstaller(RegisterClientBindings); }

}  // namespace qz
