#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compression/CompressManager.h"
#include "compression/ZSourceData.h"
#include "compression/ZlibFilesPack.h"
#include "download/RMSWebLoad.h"
#include "engine/Application.h"
#include "engine/FrameLoop.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"
#include "tasks/Coroutines.h"

namespace {

namespace fs = std::filesystem;
using qz::BundleInfo;
using qz::RMSWebLoad;

std::string Content(std::size_t length, char seed) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(seed + (i % 11) * (i % 5));
  return bytes;
}

// Waits in real time without stepping a frame, so that no task moves on.
bool WaitWithoutFrames(const std::function<bool()>& condition, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A loopback server with LZ4-packed bundles, an empty data folder and a
// loader that reports to this fixture.
class RMSWebLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    engine::Application::SetPersistentDataPath(data_.path());
    server_.ServeFolder(serverRoot_.path());
    loader_.SetHost({
        .onLoadError =
            [this](const qz::LoadFailure& failure) {
              loadErrors_.push_back(failure.message);
              fileFailures_.push_back(failure.fileFailure);
            },
        .onDepressError = [this] { ++depressErrors_; },
    });
  }

  // Puts name + ".unity3d" (an LZ4 stream of content) on the server.
  BundleInfo Publish(const std::string& name, const std::string& content) {
    const fs::path packed = serverRoot_ / (name + ".unity3d");
    EXPECT_TRUE(qz::CompressManager::Compress(std::vector<std::uint8_t>(content.begin(), content.end()), packed));
    return BundleInfo(name, "", 1, static_cast<std::int64_t>(fs::file_size(packed)), false, {}, {});
  }
  void Download(const BundleInfo& info, bool isPackage = false, const std::string& extension = ".unity3d") {
    loader_.Download(info, server_.Url("/" + info.name + extension), data_ / (info.name + ".zfp"), isPackage,
                     [this](const BundleInfo& done) {
                           finished_.push_back(done.name);
                           decompressedAtCallback_.push_back(loader_.decompressedCount());
                         });
  }
  // Polls once per frame, as the resource manager does.
  bool RunBatch(double seconds = 20) {
    return loop_.StepUntil([this] { return loader_.done(); }, seconds);
  }

  engine::FrameLoop loop_;
  testsupport::TempDir data_;
  testsupport::TempDir serverRoot_;
  testsupport::LoopbackServer server_;
  std::vector<std::string> loadErrors_;
  std::vector<engine::EFileFailure> fileFailures_;
  int depressErrors_ = 0;
  std::vector<std::string> finished_;
  std::vector<int> decompressedAtCallback_;
  // Last: destroyed first, while the server and the handlers' targets are alive.
  RMSWebLoad loader_;
};

TEST_F(RMSWebLoadTest, AnEmptyBatchEndsAtTheFirstPoll) {
  EXPECT_TRUE(loader_.done());
  EXPECT_FALSE(loader_.downloadDone()) << "nothing was announced";
  EXPECT_TRUE(loadErrors_.empty());
}

TEST_F(RMSWebLoadTest, BundlesAreFetchedDecompressedInPlaceAndReported) {
  const std::string uiContent = Content(70000, 'u');
  auto ui = Publish("ui", uiContent);
  auto sound = Publish("sound", Content(100, 's'));
  Download(ui);
  Download(sound);
  EXPECT_EQ(loader_.totalDownloadSize(), static_cast<int>(ui.size + sound.size));

  ASSERT_TRUE(RunBatch());
  EXPECT_TRUE(loadErrors_.empty());
  EXPECT_EQ(depressErrors_, 0);
  ASSERT_EQ(finished_.size(), 2u);
  EXPECT_EQ(testsupport::ReadFile(data_ / "ui.unity3d"), uiContent);
  EXPECT_EQ(testsupport::ReadFile(data_ / "sound.unity3d"), Content(100, 's'));
  EXPECT_FALSE(fs::exists(data_ / "ui.zfp")) << "the temporary file is deleted";
  EXPECT_FALSE(fs::exists(data_ / "ui.zfp.tmp"));
  EXPECT_EQ(loader_.totalDownloadSize(), 0) << "the end of a batch resets the counters";
  EXPECT_EQ(loader_.decompressedCount(), 0);
}

TEST_F(RMSWebLoadTest, ABundleOfSeveralStreamChunksArrivesWhole) {
  // Bytes that hardly compress, so the stream and its temporary file span
  // several megabytes: many network reads and several LZ4 chunks.
  std::string content(3 * 1024 * 1024 + 123, '\0');
  std::uint32_t state = 12345;
  for (char& byte : content) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  auto big = Publish("big", content);
  ASSERT_GT(big.size, 3 * 1024 * 1024);
  Download(big);
  ASSERT_TRUE(RunBatch());
  EXPECT_TRUE(loadErrors_.empty());
  EXPECT_EQ(depressErrors_, 0);
  EXPECT_EQ(finished_, std::vector<std::string>{"big"});
  EXPECT_EQ(testsupport::ReadFile(data_ / "big.unity3d"), content);
}

// A loader may end while its decompression task is between slices: the task
// is stopped, and its later end notice must not reach the loader.
TEST_F(RMSWebLoadTest, ALoaderEndingMidDecompressionLeavesNothingBehind) {
  std::string content(3 * 1024 * 1024, '\0');
  std::uint32_t state = 777;
  for (char& byte : content) byte = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  auto big = Publish("big", content);
  // A spent budget: one slice per frame, so the decompression stays under way.
  qz::Coroutines::SetCostTimeLimit(30, 1e-9);
  auto loader = std::make_unique<RMSWebLoad>();
  loader->Download(big, server_.Url("/big.unity3d"), data_ / "big.zfp", false, nullptr);
  // The poll that finds the arrived file starts its task: one slice per frame.
  ASSERT_TRUE(loop_.StepUntil([&] { return !loader->done() && loader->totalDecompressCount() == 1; }, 20));
  loop_.Step();
  ASSERT_EQ(loader->decompressedCount(), 0);
  loader.reset();
  for (int frame = 0; frame < 5; ++frame) loop_.Step();
  EXPECT_TRUE(fs::is_empty(data_.path())) << "neither the bundle nor a temporary file stays";
}

TEST_F(RMSWebLoadTest, CountersFollowTheBatchUntilItEnds) {
  auto a = Publish("a", Content(30000, 'a'));
  auto b = Publish("b", Content(30000, 'b'));
  Download(a);
  Download(b);
  ASSERT_TRUE(loop_.StepUntil([this] { return loader_.downloadDone(); }, 20));
  EXPECT_EQ(loader_.downloadedSize(), static_cast<int>(a.size + b.size));
  EXPECT_EQ(loader_.totalDecompressCount(), 2);
  EXPECT_EQ(loader_.decompressedCount(), 0) << "decompression is driven by the poll";
  ASSERT_TRUE(RunBatch());
  EXPECT_EQ(decompressedAtCallback_, (std::vector<int>{0, 1}));
}

TEST_F(RMSWebLoadTest, TransfersEndingInOneFrameAreDecompressedOneAfterTheOtherInTheirOrder) {
  auto slow = Publish("slow", Content(5000, 'x'));
  auto fast = Publish("fast", Content(5000, 'y'));
  server_.Delay("/slow.unity3d", std::chrono::milliseconds(300));
  std::vector<std::string> order;
  bool otherInstalledAtFirstCallback = true;
  auto note = [&](const BundleInfo& info) {
    if (order.empty()) otherInstalledAtFirstCallback = fs::exists(data_ / "slow.unity3d");
    order.push_back(info.name);
  };
  loader_.Download(slow, server_.Url("/slow.unity3d"), data_ / "slow.zfp", false, note);
  loader_.Download(fast, server_.Url("/fast.unity3d"), data_ / "fast.zfp", false, note);
  // Both transfers end before the first poll.
  ASSERT_TRUE(loop_.StepUntil([this] { return loader_.downloadDone(); }, 20));
  ASSERT_TRUE(RunBatch());
  EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow"}));
  EXPECT_FALSE(otherInstalledAtFirstCallback) << "one decompression at a time";
}

// The server holds every request until the test lets one go, so each
// release frees exactly one place and the next waiting transfer must come.
TEST_F(RMSWebLoadTest, AtMostTheSetNumberOfTransfersRunAtOnceAndTheOthersWaitInOrder) {
  loader_.SetMaxConcurrentTransfers(2);
  std::vector<BundleInfo> infos;
  for (int i = 0; i < 6; ++i) {
    infos.push_back(Publish("b" + std::to_string(i), Content(2000, static_cast<char>('a' + i))));
    server_.Hold("/b" + std::to_string(i) + ".unity3d");
  }
  for (const auto& info : infos) Download(info);
  auto arrived = [this](std::size_t count) {
    return loop_.StepUntil([&] { return server_.RequestedPaths().size() >= count; }, 20);
  };

  ASSERT_TRUE(arrived(2));
  auto paths = server_.RequestedPaths();
  // The first two run at once, so either may reach the server first.
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()),
            (std::set<std::string>{"/b0.unity3d", "/b1.unity3d"}));
  for (std::size_t next = 2; next < infos.size(); ++next) {
    server_.Release(paths[next - 2]);
    ASSERT_TRUE(arrived(next + 1)) << "a released transfer makes room for the next one";
    paths = server_.RequestedPaths();
    EXPECT_EQ(paths[next], "/b" + std::to_string(next) + ".unity3d");
  }
  for (const auto& path : paths) server_.Release(path);

  ASSERT_TRUE(RunBatch());
  EXPECT_EQ(finished_.size(), 6u);
  EXPECT_LE(server_.maxConcurrentRequests(), 2);
  EXPECT_EQ(server_.RequestedPaths().size(), 6u);
}

TEST_F(RMSWebLoadTest, ResourcePacksAreUnpackedIntoTheDataFolder) {
  std::vector<qz::ZSourceData> members(2);
  members[0].name = "items";
  members[0].data = {1, 2, 3};
  members[1].name = "skills";
  members[1].data = {4, 5};
  const auto length = qz::ZlibFilesPack::GeneratePack(serverRoot_ / "pack1.zfp", members);
  Download(BundleInfo("pack1", "", 1, length, false, {}, {}), true, ".zfp");
  ASSERT_TRUE(RunBatch());
  EXPECT_TRUE(loadErrors_.empty());
  EXPECT_EQ(depressErrors_, 0);
  EXPECT_EQ(finished_, std::vector<std::string>{"pack1"});
  EXPECT_FALSE(fs::exists(data_ / "pack1.zfp"));
  bool unpacked = false;
  for (const auto& entry : fs::directory_iterator(data_.path()))
    unpacked |= entry.path().filename().string().starts_with("items");
  EXPECT_TRUE(unpacked);
}

TEST_F(RMSWebLoadTest, AnEmptyBodyCreatesNoFileAndEndsTheBatchAsADecompressionFailure) {
  testsupport::WriteFile(serverRoot_ / "empty.unity3d", "");
  Download(BundleInfo("empty", "", 1, 0, false, {}, {}));
  ASSERT_TRUE(loop_.StepUntil([this] { return loader_.totalDecompressCount() == 1; }, 20));
  EXPECT_FALSE(fs::exists(data_ / "empty.zfp"));
  ASSERT_TRUE(RunBatch(10)) << "the batch must not wait for ever";
  EXPECT_EQ(depressErrors_, 1);
  EXPECT_TRUE(finished_.empty());
  EXPECT_FALSE(fs::exists(data_ / "empty.unity3d"));
}

TEST_F(RMSWebLoadTest, ACorruptStreamEndsTheBatchAsADecompressionFailure) {
  testsupport::WriteFile(serverRoot_ / "bad.unity3d", "definitely not an LZ4 stream");
  Download(BundleInfo("bad", "", 1, 28, false, {}, {}));
  ASSERT_TRUE(RunBatch());
  EXPECT_EQ(depressErrors_, 1);
  EXPECT_TRUE(loadErrors_.empty());
  EXPECT_FALSE(fs::exists(data_ / "bad.unity3d"));
  auto next = Publish("next", "fine");
  Download(next);
  ASSERT_TRUE(RunBatch()) << "a decompression failure is not sticky";
  EXPECT_EQ(finished_, std::vector<std::string>{"next"});
}

// A transfer error that arrives while a file is being decompressed ends the
// batch once: the decompression stopped with it is no work for the next poll.
TEST_F(RMSWebLoadTest, AnErrorDuringADecompressionEndsTheBatchOnce) {
  auto good = Publish("good", Content(100, 'g'));
  auto broken = Publish("broken", Content(100, 'q'));
  server_.RespondWithStatus("/broken.unity3d", 500);
  server_.Hold("/broken.unity3d");
  Download(good);
  Download(broken);
  // A spent budget: one slice per frame, so the decompression stays under way.
  qz::Coroutines::SetCostTimeLimit(30, 1e-9);
  ASSERT_TRUE(loop_.StepUntil([this] { return loader_.totalDecompressCount() == 1; }, 20));
  EXPECT_FALSE(loader_.done()) << "this poll starts decompressing good";
  server_.Release("/broken.unity3d");
  // No frame passes from here on, so the decompression task stays where it is.
  ASSERT_TRUE(WaitWithoutFrames([this] { return !loader_.errorMsg().empty(); }, 20));
  EXPECT_TRUE(loader_.done());
  ASSERT_EQ(loadErrors_.size(), 1u);
  EXPECT_TRUE(loader_.done()) << "an empty batch ends at once";
  EXPECT_EQ(loadErrors_.size(), 1u) << "the stopped decompression left no work behind";
}

// Faults of the transfer: each ends the batch with its message, and the
// message stays for every later batch with work.
struct Fault {
  const char* name;
  void (*arrange)(testsupport::LoopbackServer& server, const std::string& path);
  const char* words;
};

class RMSWebLoadFaultTest : public RMSWebLoadTest, public testing::WithParamInterface<Fault> {};

TEST_P(RMSWebLoadFaultTest, EndsTheBatchWithTheMessageAndKeepsItForLaterBatches) {
  auto info = Publish("broken", Content(50000, 'q'));
  auto good = Publish("good", Content(100, 'g'));
  GetParam().arrange(server_, "/broken.unity3d");
  Download(good);
  Download(info);
  ASSERT_TRUE(RunBatch());
  ASSERT_EQ(loadErrors_.size(), 1u);
  EXPECT_NE(loadErrors_[0].find("broken"), std::string::npos) << loadErrors_[0];
  EXPECT_NE(loadErrors_[0].find(GetParam().words), std::string::npos) << loadErrors_[0];
  EXPECT_FALSE(fs::exists(data_ / "broken.unity3d"));
  EXPECT_FALSE(fs::exists(data_ / "broken.zfp")) << "no half-written file under the final name";

  EXPECT_TRUE(loader_.done()) << "an empty batch still ends at once";
  EXPECT_EQ(loadErrors_.size(), 1u);
  Download(good);
  EXPECT_TRUE(loader_.done()) << "a later batch ends at its first poll";
  ASSERT_EQ(loadErrors_.size(), 2u);
  EXPECT_EQ(loadErrors_[1], loadErrors_[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RMSWebLoadFaultTest,
    testing::Values(
        Fault{"Status500", [](testsupport::LoopbackServer& s, const std::string& p) { s.RespondWithStatus(p, 500); },
              "500"},
        Fault{"ResetMidBody",
              [](testsupport::LoopbackServer& s, const std::string& p) { s.ResetAfter(p, Content(50000, 'q'), 20000); },
              ""},
        Fault{"TruncatedBody",
              [](testsupport::LoopbackServer& s, const std::string& p) { s.TruncateBody(p, Content(1000, 'q'), 50000); },
              ""}),
    [](const testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// Bundles whose transfers have all ended, polled once a frame with a budget
// that outlasts the work or with none left: the budget lets one call install
// them all, one after the other; without it each waits for its frame.
struct BudgetCase {
  const char* name;
  double maxCost;  // seconds of the frame's budget
  bool endsInOneCall;
};

class RMSWebLoadBudgetTest : public RMSWebLoadTest, public testing::WithParamInterface<BudgetCase> {};

TEST_P(RMSWebLoadBudgetTest, ArrivedBundlesAreInstalledOneAfterTheOtherWithinTheBudget) {
  constexpr int kBundles = 12;
  for (int i = 0; i < kBundles; ++i) Download(Publish("b" + std::to_string(i), Content(4000, static_cast<char>('a' + i))));
  ASSERT_TRUE(loop_.StepUntil([this] { return loader_.downloadDone(); }, 20));
  qz::Coroutines::SetCostTimeLimit(30, GetParam().maxCost);
  loop_.Step();  // the budget counts from the scheduler's update of a frame

  EXPECT_EQ(loader_.DoneWithinCostTime(), GetParam().endsInOneCall);
  ASSERT_TRUE(loop_.StepUntil([this] { return loader_.DoneWithinCostTime(); }, 20));
  EXPECT_TRUE(loadErrors_.empty());
  ASSERT_EQ(finished_.size(), static_cast<std::size_t>(kBundles));
  std::vector<int> oneAtATime(kBundles);
  for (int i = 0; i < kBundles; ++i) oneAtATime[i] = i;
  EXPECT_EQ(decompressedAtCallback_, oneAtATime) << "each decompression ends before the next starts";
  for (int i = 0; i < kBundles; ++i)
    EXPECT_EQ(testsupport::ReadFile(data_ / ("b" + std::to_string(i) + ".unity3d")),
              Content(4000, static_cast<char>('a' + i)));
}

INSTANTIATE_TEST_SUITE_P(Budgets, RMSWebLoadBudgetTest,
                         testing::Values(BudgetCase{"Ample", 10.0, true}, BudgetCase{"Spent", 1e-9, false}),
                         [](const testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

// A corrupt bundle among many ends the batch once as a decompression
// failure, though the budget would have gone on with the others; nothing of
// the files left undecompressed stays behind.
TEST_F(RMSWebLoadTest, ADecompressionFailureAmongManyEndsTheBatchWithinTheBudget) {
  constexpr int kBundles = 10;
  for (int i = 0; i < kBundles; ++i) {
    const std::string name = "b" + std::to_string(i);
    if (i == kBundles / 2) {
      testsupport::WriteFile(serverRoot_ / (name + ".unity3d"), "definitely not an LZ4 stream");
      Download(BundleInfo(name, "", 1, 28, false, {}, {}));
    } else {
      Download(Publish(name, Content(3000, static_cast<char>('a' + i))));
    }
  }
  qz::Coroutines::SetCostTimeLimit(30, 10.0);
  testsupport::LogCapture log;
  ASSERT_TRUE(loop_.StepUntil([this] { return loader_.DoneWithinCostTime(); }, 20));
  EXPECT_EQ(depressErrors_, 1);
  EXPECT_TRUE(loadErrors_.empty());
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Web load batch ended"));
  EXPECT_LT(finished_.size(), static_cast<std::size_t>(kBundles));
  EXPECT_EQ(std::count(finished_.begin(), finished_.end(), "b5"), 0);
  // Transfers still running when the batch ended are cancelled; each drops
  // what it wrote once the transport's thread sees the cancel.
  auto leftOver = [this] {
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(data_.path()))
      if (entry.path().string().find(".zfp") != std::string::npos) left.push_back(entry.path());
    return left;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!leftOver().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (const auto& path : leftOver()) ADD_FAILURE() << path << " stayed behind";
  EXPECT_TRUE(loader_.DoneWithinCostTime()) << "the ended batch is empty";
  EXPECT_EQ(depressErrors_, 1);
}

TEST_F(RMSWebLoadTest, AFullDiskEndsTheBatchWithDiskFull) {
  // A data folder on a tmpfs too small for the body (needs the right to mount).
  const fs::path disk = data_ / "disk";
  fs::create_directories(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  engine::Application::SetPersistentDataPath(disk);
  std::string noise(300000, '\0');
  std::uint32_t x = 7;
  for (char& c : noise) c = static_cast<char>((x = x * 1664525 + 1013904223) >> 24);
  auto info = Publish("big", noise);
  loader_.Download(info, server_.Url("/big.unity3d"), disk / "big.zfp", false, nullptr);
  bool ended = RunBatch();
  const bool installed = fs::exists(disk / "big.unity3d");
  ::umount(disk.c_str());
  ASSERT_TRUE(ended);
  ASSERT_EQ(loadErrors_.size(), 1u);
  EXPECT_NE(loadErrors_[0].find("Disk full"), std::string::npos) << loadErrors_[0];
  EXPECT_EQ(fileFailures_[0], engine::EFileFailure::DiskFull);
  EXPECT_FALSE(installed);
}

}  // namespace
