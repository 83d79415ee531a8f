#pragma once

namespace qz {

class BindingRegistry;

// The UI layer's classes under "Engine.UI." (and Engine.RectTransform), from
// UIBindings_lua.cpp; needs Engine.Transform and Engine.Behaviour first.
void RegisterEngineUIBindings(BindingRegistry& registry);

// Its parts, each from the *_lua.cpp beside the classes it binds.
void RegisterGraphicBindings(BindingRegistry& registry);
void RegisterTextBindings(BindingRegistry& registry);
void RegisterCanvasBindings(BindingRegistry& registry);
void RegisterLayoutBindings(BindingRegistry& registry);
void RegisterSelectableBindings(BindingRegistry& registry);
// Engine.ParticleSystem, from engine/particles/ParticleSystem_lua.cpp.
void RegisterParticleSystemBindings(BindingRegistry& registry);

}  // namespace qz
