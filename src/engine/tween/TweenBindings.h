#pragma once

namespace qz {

class BindingRegistry;

// The tween engine under "Engine.Tweening." (Tweens_lua.cpp).
void RegisterTweenBindings(BindingRegistry& registry);

}  // namespace qz
