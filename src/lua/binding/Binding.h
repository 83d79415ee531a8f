#pragma once

// Everything a registration file needs: the registry, the conversions, Lua
// function references and the typed class builders.
#include "lua/binding/BindingRegistry.h"
#include "lua/binding/LuaFunctionRef.h"
#include "lua/binding/Stack.h"
#include "lua/binding/ClassBuilder.h"
