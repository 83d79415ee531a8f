#pragma once

namespace qz {

class BindingRegistry;

// The character classes as scripts see them (the *_lua.cpp files here).
void RegisterVKColorBindings(BindingRegistry& registry);
void RegisterJmpBindings(BindingRegistry& registry);
void RegisterRolePicManagerBindings(BindingRegistry& registry);
void RegisterJmpAtlasMakerBindings(BindingRegistry& registry);
void RegisterJmpDrawerBindings(BindingRegistry& registry);

}  // namespace qz
