#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

class LuaState;

// Decides where script files are read from: the Lua search path, or (beZip)
// the engine asset bundles registered with AddBundle.
class LuaLoader {
 public:
  explicit LuaLoader(bool beZip) : beZip(beZip) {}

  bool beZip;

  void AddBundle(std::string bundleName) { bundles_.push_back(std::move(bundleName)); }
  const std::vector<std::string>& bundles() const { return bundles_; }

  struct Script {
    std::string code;
    std::string chunkName;  // "@<path>" for files
  };
  // The script of a name without extension ("Logic/Game"); nothing when no
  // source has it.
  std::optional<Script> ReadFile(const LuaState& state, std::string_view name) const;

 private:
  std::vector<std::string> bundles_;
};

}  // namespace qz
