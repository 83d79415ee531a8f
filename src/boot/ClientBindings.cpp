/*
 * Hands a script state its host classes by running one registration function per subsystem against
 * the same registry. InstallClientBindings registers nothing itself: it stores
 * RegisterClientBindings with LuaManager as a callback, and the work happens when that callback is
 * run with a registry. Adding a subsystem here takes two edits, a forward declaration and a call
 * in RegisterClientBindings.
 */
#include "boot/ClientBindings.h"

#include "lua/LuaBindings.h"
#include "lua/LuaManager.h"

namespace qz {

// Each subsystem's registration, from the *_lua.cpp beside its classes.
void RegisterDataBufferBindings(BindingRegistry& registry);
void RegisterFrameworkBindings(BindingRegistry& registry);
void RegisterResourceManagerBindings(BindingRegistry& registry);
void RegisterUILuaEventBindings(BindingRegistry& registry);
void RegisterUISliderBindings(BindingRegistry& registry);
void RegisterQZHttpBindings(BindingRegistry& registry);
void RegisterLuaHelperBindings(BindingRegistry& registry);
void RegisterSignInBindings(BindingRegistry& registry);
void RegisterAnalyticsBindings(BindingRegistry& registry);

void RegisterClientBindings(BindingRegistry& registry) {
  RegisterEngineBindings(registry);
  RegisterLuaManagerBindings(registry);
  RegisterFrameworkBindings(registry);
  RegisterDataBufferBindings(registry);
  RegisterResourceManagerBindings(registry);
  RegisterUILuaEventBindings(registry);
  RegisterUISliderBindings(registry);
  RegisterQZHttpBindings(registry);
  RegisterLuaHelperBindings(registry);
  RegisterSignInBindings(registry);
  RegisterAnalyticsBindings(registry);
}

void InstallClientBindings() { LuaManager::SetBindingInstaller(RegisterClientBindings); }

}  // namespace qz
