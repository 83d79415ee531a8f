#pragma once

namespace qz {

class BindingRegistry;

// Engine classes under "Engine.": Object, GameObject, Component, Transform,
// Behaviour, Application, Debug, Time, and the UI layer's under "Engine.UI."
// (RegisterEngineUIBindings, in src/engine/ui/UIBindings_lua.cpp).
void RegisterEngineBindings(BindingRegistry& registry);
// Engine.Texture2D, Engine.FilterMode and Engine.Sprite, unless registered already.
void RegisterTexture2DBindings(BindingRegistry& registry);
void RegisterEngineUIBindings(BindingRegistry& registry);
// The tween engine under "Engine.Tweening." (engine/tween/Tweens_lua.cpp).
void RegisterTweenBindings(BindingRegistry& registry);
// Manager, View and ClientHost.LuaManager (needs the engine bindings).
void RegisterLuaManagerBindings(BindingRegistry& registry);

}  // namespace qz
