#pragma once

namespace qz {

class BindingRegistry;

// The download classes as scripts see them (the *_lua.cpp files here).
void RegisterQZHttpBindings(BindingRegistry& registry);

}  // namespace qz
