/*
 * Keeps uniquely named entries in a vector, so every lookup is a linear scan and a removal leaves
 * the order of the rest intact.
 */
#include "resources/AssetRequestQueue.h"

#include <algorithm>

namespace qz {

std::shared_ptr<AssetRequestInfo> AssetRequestQueue::Find(std::string_view name) const {
  for (const auto& [key, info] : entries_)
    if (key == name) return info;
  return nullptr;
}

// An existing entry comes back unchanged, and lockName is then ignored.
std::shared_ptr<AssetRequestInfo> AssetRequestQueue::FindOrAdd(const std::string& name, const std::string& lockName) {
  if (auto found = Find(name)) return found;
  auto info = std::make_shared<AssetRequestInfo>(name, lockName);
  entries_.emplace_back(name, info);
  return info;
}

void AssetRequestQueue::Remove(std::string_view name) {
  std::erase_if(entries_, [&](const auto& entry) { return entry.first == name; });
}

// The names are copies, so a caller may remove entries while walking them.
std::vector<std::string> AssetRequestQueue::Names() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& entry : entries_) names.push_back(entry.first);
  return names;
}

}  // namespace qz
