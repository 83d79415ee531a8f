// The sample game of content/sample published, served over HTTPS and run by
// the real programs: it boots, brings its data, pictures, package and asset
// bundles up to date, and quits by itself; a second run fetches only the
// listings.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ServeProcess.h"
#include "compression/ByteSource.h"
#include "compression/LZ4StreamReader.h"
#include "download/BundleContainer.h"
#include "support/TestSupport.h"
#include "textures/formats/PicturePack.h"

namespace {

namespace fs = std::filesystem;
using qz::BundleContainer;
using testsupport::ReadFile;

// Passed to qzpack as the resource version, used as a folder name by Served() and expected back in
// the client's status. It is a string because the status field is compared as JSON text, so a
// number 4 there would not match.
const std::string kVersion = "4";

// Expands a whole LZ4 stream in memory, so that a served bundle can be compared with the plain
// file the client leaves. The source gets only a view of the stream's bytes, which must stay alive
// until ReadToEnd returns.
std::string Decompress(const std::string& stream) {
  qz::MemorySource source(std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()));
  qz::LZ4StreamReader reader(source);
  std::vector<std::uint8_t> out;
  reader.ReadToEnd(out);
  return std::string(out.begin(), out.end());
}

// The files below folder/<list>/ of every list, by their path below the list.
std::vector<std::pair<std::string, fs::path>> ListedFiles(const fs::path& folder) {
  std::vector<std::pair<std::string, fs::path>> files;
  // The list's own folder name is dropped: folder/one/x/y.txt is returned as "x/y.txt", with
  // forward slashes on every platform. Entries directly below folder must be directories, because
  // a recursive iterator throws on a plain file.
  for (const auto& list : fs::directory_iterator(folder)) {
    for (const auto& entry : fs::recursive_directory_iterator(list.path())) {
      if (entry.is_regular_file())
        files.emplace_back(fs::relative(entry.path(), list.path()).generic_string(), entry.path());
    }
  }
  return files;
}

// Google Test builds a new fixture for each test, so client runs within one test share the device
// folder and the request log, while separate tests do not.
class SampleContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(sample_)) << sample_;
    ASSERT_EQ(apptest::RunProgram("qzpack",
                                  {"publish", sample_.string(), tree_.path().string(), "--resource-version", kVersion},
                                  work_ / "publish-stderr.txt"),
              0)
        << ReadFile(work_ / "publish-stderr.txt");
    // Publishing has to come first, since this server hands out the tree that qzpack filled.
    // RunClient later reads the certificate written to ca.pem, and RequestedPaths reads the log.
    server_ = std::make_unique<apptest::ServeProcess>(
        std::vector<std::string>{"--root", tree_.path().string(), "--tls-self-signed", (work_ / "ca.pem").string(),
                                 "--log", logFile().string()},
        work_ / "serve-stderr.txt");
    ASSERT_EQ(server_->BaseUrl().rfind("https://", 0), 0u) << server_->firstLine();
  }

  nlohmann::json RunClient() {
    const fs::path status = work_ / "status.json";
    // Without this, a second run that wrote no status would be judged by the first run's file.
    // With the file gone, parsing throws instead.
    fs::remove(status);
    int exit = apptest::RunQzclient({"run", "--server", server_->BaseUrl() + "/vud/", "--ca-file",
                                     (work_ / "ca.pem").string(), "--data", device_.path().string(), "--timeout", "60",
                                     "--status", status.string()},
                                    work_ / "run-stderr.txt");
    EXPECT_EQ(exit, 0) << ReadFile(work_ / "run-stderr.txt");
    std::ifstream in(status);
    return nlohmann::json::parse(in);
  }

  // Splits each log line into method, path and a discarded rest, so "GET /a.txt 200 16" gives
  // "/a.txt". Log order is kept, which lets a caller tell runs apart by index.
  std::vector<std::string> RequestedPaths() const {
    std::vector<std::string> paths;
    std::istringstream log(ReadFile(logFile()));
    for (std::string method, path, rest; log >> method >> path && std::getline(log, rest);) paths.push_back(path);
    return paths;
  }

  fs::path Served(const std::string& relative) const { return tree_.path() / "vud" / kVersion / relative; }
  fs::path logFile() const { return work_ / "requests.log"; }

  fs::path sample_ = testsupport::SourceDir() / "content" / "sample";
  // Members are destroyed in reverse order, so server_ ends its process before the destructors of
  // these folders run.
  testsupport::TempDir work_, tree_, device_;
  std::unique_ptr<apptest::ServeProcess> server_;
};

void ExpectFinishedGame(const nlohmann::json& status) {
  EXPECT_EQ(status["bootState"], "Complete");
  EXPECT_EQ(status["resourceState"], "Normal");
  EXPECT_EQ(status["resourceVersion"], kVersion);
  EXPECT_EQ(status["quit"], true) << "the game did not quit by itself within the time limit";
  EXPECT_EQ(status["message"]["visible"], false) << status["message"]["text"];
}

TEST_F(SampleContentTest, BootsBringsItsPacksAndBundlesUpToDateAndQuits) {
  ExpectFinishedGame(RunClient());

  // Paths are relative to their list, so files of different lists are all expected directly below
  // the device folder.
  for (const auto& [path, source] : ListedFiles(sample_ / "data")) {
    EXPECT_EQ(ReadFile(device_ / path), ReadFile(source)) << path;
  }
  for (const auto& [path, source] : ListedFiles(sample_ / "pictures")) {
    EXPECT_EQ(ReadFile(device_ / path), ReadFile(source)) << path;
    EXPECT_FALSE(fs::exists(device_ / (path + ".lz4"))) << path;
  }
  // The picture packs built from picpacks/, where the texture manager reads them.
  for (const char* pack : {"ETCJmg/sample_bg.jmg", "ETCPmg/sample_icons.pmg"}) {
    const std::string bytes = ReadFile(device_ / pack);
    const auto entries = qz::PicturePack::ParseIndex(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), pack);
    EXPECT_EQ(entries.size(), 1u) << pack;
  }

  const auto served = BundleContainer::FromJsonText(ReadFile(Served("Android/Resources/ResourceList.dat")));
  const auto local = BundleContainer::FromJsonText(ReadFile(device_ / "ResourceList.dat"));
  // The parsed listings are compared rather than their text, so formatting differences would not
  // matter.
  EXPECT_EQ(local, served);
  ASSERT_FALSE(served.bundles.empty());
  for (const auto& [name, info] : served.bundles) {
    // The served bundle is an LZ4 stream under the same file name that holds the expanded bytes on
    // the device.
    EXPECT_EQ(ReadFile(device_ / (name + ".unity3d")),
              Decompress(ReadFile(Served("Android/Resources/" + name + ".unity3d"))))
        << name;
    EXPECT_FALSE(fs::exists(device_ / (name + ".zfp"))) << name;
  }
  const auto packages = BundleContainer::FromJsonText(ReadFile(Served("Android/BasePackage/BasePackageList.dat")));
  const auto localPackages = BundleContainer::FromJsonText(ReadFile(device_ / "BasePackageList.dat"));
  ASSERT_FALSE(packages.bundles.empty());
  EXPECT_EQ(localPackages.bundles, packages.bundles);
  // The bundles a package carries come with it, not one by one.
  for (const auto& [package, info] : packages.bundles) {
    for (const auto& bundle : info.assets) {
      // The leading slash makes the whole file name match: a bundle "map" is found in
      // "/map.unity3d" but not in "/worldmap.unity3d".
      for (const auto& path : RequestedPaths()) EXPECT_EQ(path.find("/" + bundle + ".unity3d"), std::string::npos);
    }
  }
}

TEST_F(SampleContentTest, ASecondRunFetchesOnlyTheListings) {
  ExpectFinishedGame(RunClient());
  const std::size_t firstRun = RequestedPaths().size();
  ExpectFinishedGame(RunClient());
  const auto paths = RequestedPaths();
  // The server keeps running between the runs and its log grows. If the first run made 12 requests
  // and the total is now 15, entries 12 to 14 belong to the second. Requiring growth keeps the
  // loop below from passing with nothing to check.
  ASSERT_GT(paths.size(), firstRun);
  for (std::size_t i = firstRun; i < paths.size(); ++i) {
    EXPECT_TRUE(paths[i].ends_with(".dat")) << paths[i] << " was fetched again";
  }
  EXPECT_EQ(server_->SignalAndWait(SIGTERM), 0);
}

}  // namespace
