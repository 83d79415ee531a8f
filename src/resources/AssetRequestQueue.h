#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "resources/AssetRequestInfo.h"

namespace qz {

// Request entries by name, visited in the order they were first added (the
// order in which scripts asked). Main thread only.
class AssetRequestQueue {
 public:
  std::shared_ptr<AssetRequestInfo> Find(std::string_view name) const;
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }
  // The entry of name, created with lockName when there is none.
  std::shared_ptr<AssetRequestInfo> FindOrAdd(const std::string& name, const std::string& lockName);
  void Remove(std::string_view name);
  void Clear() { entries_.clear(); }

  std::vector<std::string> Names() const;
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<std::pair<std::string, std::shared_ptr<AssetRequestInfo>>> entries_;
};

}  // namespace qz
