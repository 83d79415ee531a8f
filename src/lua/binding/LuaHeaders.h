#pragma once

// LuaJIT's C API (Lua 5.1) with C linkage.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
