#pragma once

namespace qz {

class BindingRegistry;

// The service classes as scripts see them (the *_lua.cpp files here).
void RegisterSignInBindings(BindingRegistry& registry);
void RegisterAnalyticsBindings(BindingRegistry& registry);

}  // namespace qz
