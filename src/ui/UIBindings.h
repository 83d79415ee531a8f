#pragma once

namespace qz {

class BindingRegistry;

// The game's UI classes as scripts see them (the *_lua.cpp files here); they
// need the engine bindings (lua/LuaBindings.h) registered first.
void RegisterUILuaEventBindings(BindingRegistry& registry);
void RegisterUISliderBindings(BindingRegistry& registry);
void RegisterUIControllerBindings(BindingRegistry& registry);
void RegisterUIDropdownBindings(BindingRegistry& registry);
void RegisterUIInputFieldBindings(BindingRegistry& registry);
void RegisterTextCheckerBindings(BindingRegistry& registry);
void RegisterSizeFitterBindings(BindingRegistry& registry);
void RegisterGradientColorBindings(BindingRegistry& registry);
void RegisterUITextBindings(BindingRegistry& registry);
void RegisterTweenPackBindings(BindingRegistry& registry);
void RegisterUIScrollContentBindings(BindingRegistry& registry);
void RegisterUIScrollSnapBindings(BindingRegistry& registry);
void RegisterUIScaleTabGroupBindings(BindingRegistry& registry);
void RegisterUIPolygonBindings(BindingRegistry& registry);
void RegisterUIRawImageBindings(BindingRegistry& registry);
void RegisterQZParticleManagerBindings(BindingRegistry& registry);

}  // namespace qz
