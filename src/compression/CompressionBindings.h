#pragma once

namespace qz {

class BindingRegistry;

// The compression classes as scripts see them (the *_lua.cpp files here).
void RegisterDataBufferBindings(BindingRegistry& registry);

}  // namespace qz
