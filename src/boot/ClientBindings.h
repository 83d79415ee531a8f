#pragma once

namespace qz {

class BindingRegistry;

// Registers every host class that scripts may use into a fresh state.
void RegisterClientBindings(BindingRegistry& registry);
// Makes LuaManager.Initialize install them (programs call this at start).
void InstallClientBindings();

// The boot folder's own classes (the *_lua.cpp files here).
void RegisterFrameworkBindings(BindingRegistry& registry);
void RegisterGameManagerBindings(BindingRegistry& registry);
void RegisterLuaHelperBindings(BindingRegistry& registry);

}  // namespace qz
