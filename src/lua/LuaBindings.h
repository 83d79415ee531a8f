#pragma once

#include "engine/tween/TweenBindings.h"
#include "engine/ui/EngineUIBindings.h"

namespace qz {

class BindingRegistry;

// Engine classes under "Engine.": Object, GameObject, Component, Transform,
// Behaviour, Application, Debug, Time, the UI layer's under "Engine.UI."
// (RegisterEngineUIBindings) and the tween engine's (RegisterTweenBindings).
void RegisterEngineBindings(BindingRegistry& registry);
// Engine.Texture2D, Engine.FilterMode and Engine.Sprite, unless registered already.
void RegisterTexture2DBindings(BindingRegistry& registry);
// Manager, View and ClientHost.LuaManager (needs the engine bindings).
void RegisterLuaManagerBindings(BindingRegistry& registry);

}  // namespace qz
