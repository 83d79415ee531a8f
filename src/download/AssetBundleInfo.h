#pragma once

#include <memory>

namespace engine {
class AssetBundle;
}

namespace qz {

// A loaded engine asset bundle and how many users hold it.
class AssetBundleInfo {
 public:
  AssetBundleInfo() = default;
  explicit AssetBundleInfo(std::shared_ptr<engine::AssetBundle> assetBundle) : m_AssetBundle(std::move(assetBundle)) {}

  std::shared_ptr<engine::AssetBundle> m_AssetBundle;
  int m_ReferencedCount = 0;
};

}  // namespace qz
