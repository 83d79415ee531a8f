#pragma once

namespace qz {

class BindingRegistry;

// The texture classes as scripts see them (the *_lua.cpp files here).
void RegisterTextureManagerBindings(BindingRegistry& registry);
void RegisterAtlasManagerBindings(BindingRegistry& registry);
void RegisterTexturePoolBindings(BindingRegistry& registry);

}  // namespace qz
