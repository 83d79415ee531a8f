#include "boot/ClientBindings.h"

#include "lua/LuaBindings.h"
#include "lua/LuaManager.h"

namespace qz {

// Each subsystem's registration, from the *_lua.cpp beside its classes.
void RegisterDataBufferBindings(BindingRegistry& registry);
void RegisterFrameworkBindings(BindingRegistry& registry);
void RegisterGameManagerBindings(BindingRegistry& registry);
void RegisterResourceManagerBindings(BindingRegistry& registry);
void RegisterUILuaEventBindings(BindingRegistry& registry);
void RegisterUISliderBindings(BindingRegistry& registry);
void RegisterUIControllerBindings(BindingRegistry& registry);
void RegisterUIDropdownBindings(BindingRegistry& registry);
void RegisterUIInputFieldBindings(BindingRegistry& registry);
void RegisterTextCheckerBindings(BindingRegistry& registry);
void RegisterSizeFitterBindings(BindingRegistry& registry);
void RegisterGradientColorBindings(BindingRegistry& registry);
void RegisterUITextBindings(BindingRegistry& registry);
void RegisterQZHttpBindings(BindingRegistry& registry);
void RegisterTextureManagerBindings(BindingRegistry& registry);
void RegisterAtlasManagerBindings(BindingRegistry& registry);
void RegisterTexturePoolBindings(BindingRegistry& registry);
void RegisterVKColorBindings(BindingRegistry& registry);
void RegisterJmpBindings(BindingRegistry& registry);
void RegisterRolePicManagerBindings(BindingRegistry& registry);
void RegisterJmpAtlasMakerBindings(BindingRegistry& registry);
void RegisterJmpDrawerBindings(BindingRegistry& registry);
void RegisterLuaHelperBindings(BindingRegistry& registry);
void RegisterSignInBindings(BindingRegistry& registry);
void RegisterAnalyticsBindings(BindingRegistry& registry);
void RegisterTweenPackBindings(BindingRegistry& registry);
void RegisterUIScrollContentBindings(BindingRegistry& registry);
void RegisterUIScrollSnapBindings(BindingRegistry& registry);
void RegisterUIScaleTabGroupBindings(BindingRegistry& registry);
void RegisterUIPolygonBindings(BindingRegistry& registry);
void RegisterUIRawImageBindings(BindingRegistry& registry);
void RegisterQZParticleManagerBindings(BindingRegistry& registry);

void RegisterClientBindings(BindingRegistry& registry) {
  RegisterEngineBindings(registry);
  RegisterLuaManagerBindings(registry);
  RegisterFrameworkBindings(registry);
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
