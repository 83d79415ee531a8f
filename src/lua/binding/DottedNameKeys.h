#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct lua_State;

namespace qz {

// The parts of dotted names ("Game.Update" -> "Game", "Update") as Lua
// strings kept in the registry, so that a lookup pushes each part with one
// lua_rawgeti instead of interning it again. Only the strings are kept,
// never what they name.
class DottedNameKeys {
 public:
  // Distinct names kept at most; later ones are interned on every lookup.
  static constexpr std::size_t kCapacity = 1024;

  // The registry refs of the name's parts, in order; nullptr when the name
  // is not kept (the cache is full).
  const std::vector<int>* Find(lua_State* L, std::string_view dottedName);
  // Forgets everything without touching the state (it is being closed).
  void Clear();

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Names = std::unordered_map<std::string, std::vector<int>, Hash, std::equal_to<>>;

  Names names_;
  const Names::value_type* last_ = nullptr;  // most calls repeat the previous name
};

}  // namespace qz
