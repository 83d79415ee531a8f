#pragma once

namespace qz {

class BindingRegistry;
class QZResourceManager;
template <class T>
class ClassBuilder;

// The global QZResourceManager as scripts see it; needs the engine bindings
// (lua/LuaBindings.h) registered first.
void RegisterResourceManagerBindings(BindingRegistry& registry);

// Its parts, each from the *_lua.cpp beside the members it binds.
// Asset loading and bundle lists (QZResourceManager_Assets_lua.cpp).
void AddAssetBundleBindings(BindingRegistry& registry, ClassBuilder<QZResourceManager>& builder);
// Data and picture pack updates (QZResourceManager_Packs_lua.cpp).
void AddPackUpdateBindings(ClassBuilder<QZResourceManager>& builder);

}  // namespace qz
