#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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
  // Distinct names kept at most.
  static constexpr std::size_t kCapacity = 1024;

  // The registry refs of the name's parts, in order, as long as the state
  // lives; nullptr when the name is new and the cache is full.
  const std::vector<int>* Find(lua_State* L, std::string_view dottedName) {
    if (last_ && SameText(last_->first, dottedName)) return &last_->second;
    return FindOrAdd(L, dottedName);
  }

  // The refs of a name that is not kept, made for one lookup.
  class Uncached {
   public:
    Uncached(lua_State* L, std::string_view dottedName) : L_(L), parts_(MakeRefs(L, dottedName)) {}
    ~Uncached();
    Uncached(const Uncached&) = delete;
    Uncached& operator=(const Uncached&) = delete;
    const std::vector<int>& parts() const { return parts_; }

   private:
    lua_State* L_;
    std::vector<int> parts_;
  };

  // Forgets everything without touching the state (it is being closed).
  void Clear();

 private:
  // Names are short: comparing them word by word beats a call of memcmp.
  static bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    std::size_t i = 0;
    for (; i + sizeof(std::uint64_t) <= a.size(); i += sizeof(std::uint64_t)) {
      std::uint64_t x, y;
      std::memcpy(&x, a.data() + i, sizeof x);
      std::memcpy(&y, b.data() + i, sizeof y);
      if (x != y) return false;
    }
    for (; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  const std::vector<int>* FindOrAdd(lua_State* L, std::string_view dottedName);
  static std::vector<int> MakeRefs(lua_State* L, std::string_view dottedName);

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Names = std::unordered_map<std::string, std::vector<int>, Hash, std::equal_to<>>;

  Names names_;
  const Names::value_type* last_ = nullptr;  // most calls repeat the previous name
};

}  // namespace qz
