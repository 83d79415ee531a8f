/*
 * Builds real bundle and pack files under the server's folder and describes each one by the CRC
 * and size of the file just written, so a list and its files agree unless a test changes one of
 * them. PublishBundle and PublishPack return that description, ServerList and LocalList write a
 * set of them as list JSON for the server or for the data folder, RunTask drives a manager task
 * through the frame loop, and ReadLocal reads the list left on disk. A test publishes first, lists
 * second and runs last.
 */
#pragma once

#include <string>
#include <vector>

#include "ResourceFixture.h"
#include "compression/CompressManager.h"
#include "compression/ZSourceData.h"
#include "compression/ZlibFilesPack.h"
#include "download/BundleContainer.h"
#include "engine/AssetBundleFile.h"
#include "engine/Hash.h"
#include "tasks/Coroutines.h"

namespace qztest {

// The resource manager's fixture with helpers that publish asset bundles,
// resource packs and their lists on the update server (resource version
// "1.0") and run the manager's tasks.
class BundleFixture : public ResourceFixture {
 protected:
  using Bytes = std::vector<std::uint8_t>;

  // These values are static and outlive a test, so a size or an error state left by one test would
  // reach the next. The base set-up runs first, so the assignments here have the last word.
  void SetUp() override {
    ResourceFixture::SetUp();
    RM::resourceVersion = "1.0";
    RM::currentDownloadSize = 0;
    RM::checkPackageDone = false;
    RM::loading = RM::loaded = false;
    RM::set_state(RM::EState::Normal);
  }

  // An asset's content is its own name: "logo" in bundle "ui" becomes "Assets/ui/logo.txt" holding
  // the four bytes of "logo".
  static Bytes BundleBytes(const std::string& name, const std::vector<std::string>& textAssets,
                           const std::vector<std::string>& dependencies = {}) {
    std::vector<engine::AssetBundleFile::Input> inputs;
    for (const auto& asset : textAssets)
      inputs.push_back({"Assets/" + name + "/" + asset + ".txt", engine::AssetKind::Text, Bytes(asset.begin(), asset.end())});
    return engine::AssetBundleFile::Write(name, dependencies, inputs);
  }
  // The file has to exist already, since its size and CRC are read here; they describe the
  // published, compressed file. The asset paths follow the same pattern as in BundleBytes and must
  // change together with it.
  static qz::BundleInfo InfoOf(const std::string& name, const std::filesystem::path& file,
                               const std::vector<std::string>& textAssets = {},
                               const std::vector<std::string>& dependencies = {}) {
    std::vector<std::string> paths;
    for (const auto& asset : textAssets) paths.push_back("Assets/" + name + "/" + asset + ".txt");
    return qz::BundleInfo(name, "Assets/ResourcesBuild/" + name, engine::Hash::CRC32File(file),
                          static_cast<std::int64_t>(std::filesystem::file_size(file)), false, paths, dependencies);
  }

  // Publishes a bundle as "<name>.unity3d" (one LZ4 stream) for the asset list.
  qz::BundleInfo PublishBundle(const std::string& name, const std::vector<std::string>& textAssets,
                               const std::vector<std::string>& dependencies = {}) {
    const auto path = server_.path() / "vud/1.0/Android/Resources" / (name + ".unity3d");
    std::filesystem::create_directories(path.parent_path());
    // A failed compression is recorded but does not stop the test here.
    EXPECT_TRUE(qz::CompressManager::Compress(BundleBytes(name, textAssets, dependencies), path));
    return InfoOf(name, path, textAssets, dependencies);
  }
  // Publishes a resource pack "<name>.zfp" with one member per (name, content).
  qz::BundleInfo PublishPack(const std::string& name, const std::vector<std::pair<std::string, std::string>>& members) {
    const auto path = server_.path() / "vud/1.0/Android/BasePackage" / (name + ".zfp");
    std::filesystem::create_directories(path.parent_path());
    std::vector<qz::ZSourceData> sources(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      sources[i].name = members[i].first;
      sources[i].data = Bytes(members[i].second.begin(), members[i].second.end());
    }
    qz::ZlibFilesPack::GeneratePack(path, sources);
    return InfoOf(name, path);
  }
  // The path starts below the version folder, such as "Android/Resources/ResourceList.dat".
  void ServerList(const std::string& relativePath, const std::string& version, const std::vector<qz::BundleInfo>& bundles) {
    qz::BundleContainer list;
    list.version = version;
    for (const auto& bundle : bundles) list.AddAssetsInfo(bundle.name, bundle);
    ServerFile("1.0/" + relativePath, list.ToJsonText());
  }
  // Stands in for what an earlier run recorded, so it must be written before the manager's task
  // starts.
  void LocalList(const std::string& fileName, const std::string& version, const std::vector<qz::BundleInfo>& bundles) {
    qz::BundleContainer list;
    list.version = version;
    for (const auto& bundle : bundles) list.AddAssetsInfo(bundle.name, bundle);
    testsupport::WriteFile(data_ / fileName, list.ToJsonText());
  }
  qz::BundleContainer ReadLocal(const std::string& fileName) {
    qz::BundleContainer list;
    list.Load(data_ / fileName);
    return list;
  }
  int ResourceRequests(const std::string& name) { return RequestsFor("/vud/1.0/Android/Resources/" + name); }

  // Runs a task of the manager to its end.
  bool RunTask(qz::TaskBody body, double seconds = 20) {
    auto task = qz::Coroutines::Start(std::move(body));
    // True means only that the task ended within the time, not that the update succeeded; failed
    // updates end too, so tests look at RM::state() afterwards.
    return loop_.StepUntil([&] { return task->ended(); }, seconds);
  }
};

}  // namespace qztest
