/*
 * Runs the packed loader against a loopback server and temporary folders, from queueing a file to
 * its installed content and record line. Download fetches a ".lz4" and Drepress queues one that is
 * already on disk; both meet in a decompression queue that is worked off by polling
 * packedDownloadDone once per frame. The poll that returns true ends the batch and resets its
 * counters. Failures arrive through the host's handlers, either as load errors with a message or
 * as decompression errors. The cases differ mainly in which handler runs and which of the ".lz4",
 * the final file and the record line remain afterwards.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "compression/CompressManager.h"
#include "download/RMSPackedLoad.h"
#include "download/RMSPackedLoadRecord.h"
#include "engine/Application.h"
#include "engine/FrameLoop.h"
#include "engine/Hash.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using qz::PackedResourceInfo;
using qz::RMSPackedLoad;

// The added term is at most 6 * 12 = 72 and the pattern repeats every 91 bytes, so the content is
// reproducible and packs well. Different seeds give different content, which exposes files that
// were mixed up.
std::string Picture(std::size_t length, char seed) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(seed + (i % 7) * (i % 13));
  return bytes;
}

// Record lines carry the digest of the unpacked content, not of the ".lz4" that travelled.
std::string Md5Of(const std::string& bytes) {
  return engine::Hash::ToHex(engine::Hash::MD5(std::string_view(bytes)));
}

// A loopback server with ".lz4" files, an empty data folder and a loader
// that reports to this fixture.
class RMSPackedLoadTest : public testing::Test {
 protected:
  // The load handler pushes onto both vectors, so one index in loadErrors_ and fileFailures_
  // refers to the same failure. The clean-up handler is left null, which the loader has to accept.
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
        .onMemoryCleanUp = nullptr,
    });
  }

  // Puts name + ".lz4" on the server and describes it for the loader.
  std::shared_ptr<PackedResourceInfo> Publish(const std::string& name, const std::string& content) {
    fs::path packed = serverRoot_ / (name + ".lz4");
    fs::create_directories(packed.parent_path());
    std::vector<std::uint8_t> bytes(content.begin(), content.end());
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one.
    EXPECT_TRUE(qz::CompressManager::Compress(bytes, packed));
    // The size given to the loader is that of the packed file, since its counters add up
    // transferred bytes and not unpacked ones.
    return Describe(name, static_cast<std::int32_t>(fs::file_size(packed)));
  }
  // Fills in the description without putting anything on the server, so tests can also describe a
  // file that is corrupt or missing. The final file and its ".lz4" sit side by side in the data
  // folder, whose subfolders are created here.
  std::shared_ptr<PackedResourceInfo> Describe(const std::string& name, std::int32_t size) {
    auto info = std::make_shared<PackedResourceInfo>();
    info->txtName = "Jma.dat";
    info->fileName = name;
    info->depressSavePath = data_ / name;
    info->loadSavePath = data_ / (name + ".lz4");
    info->size = size;
    fs::create_directories(info->depressSavePath.parent_path());
    return info;
  }
  void Download(const std::shared_ptr<PackedResourceInfo>& info) {
    loader_.Download(info, server_.Url("/" + info->fileName + ".lz4"));
  }
  // Polls once per frame, as the resource manager does.
  bool RunBatch(double seconds = 20) {
    // The poll is not a plain query: packedDownloadDone also installs waiting files, so each call
    // moves the batch forward. If the batch has not ended within the given seconds, the result
    // makes the caller's ASSERT fail.
    return loop_.StepUntil([this] { return loader_.packedDownloadDone(); }, seconds);
  }
  // A record that was not created reads as an empty text, so tests can compare with "" when
  // nothing was installed.
  std::string Record() { return fs::exists(data_ / "Jma.dat") ? testsupport::ReadFile(data_ / "Jma.dat") : ""; }

  engine::FrameLoop loop_;
  testsupport::TempDir data_;
  testsupport::TempDir serverRoot_;
  // Declared after serverRoot_ and therefore destroyed before it, so the folder outlives the
  // server that reads from it.
  testsupport::LoopbackServer server_;
  std::vector<std::string> loadErrors_;
  std::vector<engine::EFileFailure> fileFailures_;
  int depressErrors_ = 0;
  // Last: destroyed first, while the server and the handlers' targets are alive.
  RMSPackedLoad loader_;
};

TEST_F(RMSPackedLoadTest, TenFilesAreFetchedOneAtATimeInQueueOrderAndRecorded) {
  std::vector<std::shared_ptr<PackedResourceInfo>> infos;
  std::vector<std::string> contents;
  std::int64_t totalSize = 0;
  for (int i = 0; i < 10; ++i) {
    std::string name = "ETCJmg/p" + std::to_string(i) + ".jmg";
    contents.push_back(Picture(20000 + i * 1000, static_cast<char>('a' + i)));
    infos.push_back(Publish(name, contents.back()));
    // The delay holds each request open long enough for a second one to overlap, which
    // maxConcurrentRequests would then show. Without it, quick answers could hide parallel
    // transfers.
    server_.Delay("/" + name + ".lz4", std::chrono::milliseconds(20));
    totalSize += infos.back()->size;
    Download(infos.back());
  }
  // The total is already complete before the first poll, because queueing a file adds its size.
  EXPECT_EQ(loader_.totalDownloadSize(), totalSize);
  EXPECT_FALSE(loader_.downloadDone(true));

  ASSERT_TRUE(RunBatch());

  EXPECT_EQ(server_.maxConcurrentRequests(), 1);
  std::vector<std::string> requested = server_.RequestedPaths();
  std::string expectedRecord;
  ASSERT_EQ(requested.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(requested[i], "/" + infos[i]->fileName + ".lz4");
    EXPECT_EQ(testsupport::ReadFile(infos[i]->depressSavePath), contents[i]);
    // Once a picture is installed its ".lz4" is deleted; a remaining one would mean a file still
    // waiting to be unpacked.
    EXPECT_FALSE(fs::exists(infos[i]->loadSavePath));
    expectedRecord += infos[i]->fileName + "|" + Md5Of(contents[i]) + "\n";
  }
  EXPECT_EQ(Record(), expectedRecord);
  EXPECT_TRUE(loadErrors_.empty());
  EXPECT_EQ(depressErrors_, 0);
  // The poll that ends the batch resets it.
  EXPECT_EQ(loader_.totalDownloadSize(), 0);
  EXPECT_EQ(loader_.decompressedCount(), 0);
  // Walks the whole data folder, subfolders included, to show that no temporary file outlives the
  // batch.
  for (const auto& entry : fs::recursive_directory_iterator(data_.path())) {
    EXPECT_EQ(entry.path().extension() == ".tmp", false) << entry.path();
  }
}

TEST_F(RMSPackedLoadTest, CountersFollowTheBatchUntilItEnds) {
  auto first = Publish("a.jmg", Picture(30000, 'x'));
  auto second = Publish("b.jmg", Picture(30000, 'y'));
  Download(first);
  Download(second);
  // Read before each poll: the poll that finds the batch finished resets it.
  ASSERT_TRUE(loop_.StepUntil([this] {
    if (loader_.decompressedCount() == 2) return true;
    EXPECT_FALSE(loader_.packedDownloadDone());
    return false;
  }));
  EXPECT_EQ(loader_.downloadedSize(), first->size + second->size);
  EXPECT_EQ(loader_.totalDecompressCount(), 2);
  // Order matters here: downloadDone(false) is true while the finished batch still has its counts,
  // and the next line is the poll that clears them.
  EXPECT_TRUE(loader_.downloadDone(false));
  EXPECT_TRUE(loader_.packedDownloadDone());
  EXPECT_EQ(loader_.downloadedSize(), 0);
}

// Files whose transfer has ended, or left-over ".lz4" files, wait in the
// decompression queue until the next poll: the download is not done yet.
TEST_F(RMSPackedLoadTest, FilesWaitingForDecompressionKeepTheDownloadUnfinished) {
  auto fetched = Publish("fetched.jmg", Picture(5000, 'f'));
  // Download starts the transfer. No poll until it has ended, so that its
  // file stays queued (a poll in between could already install it).
  Download(fetched);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // totalDecompressCount rises without any poll, so the transfer runs on its own and queues its
  // file when it ends. The deadline keeps a stalled transfer from hanging the test, and the ASSERT
  // below then reports it.
  while (loader_.totalDecompressCount() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(loader_.totalDecompressCount(), 1);
  EXPECT_FALSE(loader_.downloadDone(false));
  EXPECT_FALSE(loader_.downloadDone(true));
  ASSERT_TRUE(RunBatch());
  EXPECT_EQ(testsupport::ReadFile(fetched->depressSavePath), Picture(5000, 'f'));

  auto leftOver = Publish("left.jmg", Picture(4000, 'l'));
  fs::copy_file(serverRoot_ / "left.jmg.lz4", leftOver->loadSavePath);
  // The file is already complete on disk, so it goes straight to the queue, and even without a
  // transfer it has to hold the download open.
  loader_.Drepress(leftOver);
  EXPECT_FALSE(loader_.downloadDone(true));
  ASSERT_TRUE(RunBatch());
  EXPECT_TRUE(loader_.downloadDone(true));
  EXPECT_EQ(testsupport::ReadFile(leftOver->depressSavePath), Picture(4000, 'l'));
}

// The server offers the same file, so a needless transfer would succeed and still give the right
// content. The empty request list is what proves that none took place.
TEST_F(RMSPackedLoadTest, ALeftOverLz4IsDecompressedWithoutATransfer) {
  std::string content = Picture(10000, 'q');
  auto info = Publish("Jma/JMA_00200.jmxa", content);
  fs::create_directories(info->loadSavePath.parent_path());
  fs::copy_file(serverRoot_ / "Jma/JMA_00200.jmxa.lz4", info->loadSavePath);
  loader_.Drepress(info);

  ASSERT_TRUE(RunBatch());
  EXPECT_TRUE(server_.RequestedPaths().empty());
  EXPECT_EQ(testsupport::ReadFile(info->depressSavePath), content);
  EXPECT_EQ(Record(), "Jma/JMA_00200.jmxa|" + Md5Of(content) + "\n");
}

// Installs that no script can see apart (one frame's) share one clean-up; an
// install is never left without one.
TEST_F(RMSPackedLoadTest, TheMemoryCleanUpFollowsInstallsOnceAndTheBatchsEnd) {
  int cleanUps = 0;
  // Replaces the fixture's handlers for this test, so errors are not collected here and the
  // ASSERTs on the counts have to reveal them.
  loader_.SetHost({.onLoadError = nullptr, .onDepressError = nullptr, .onMemoryCleanUp = [&] { ++cleanUps; }});
  std::vector<std::shared_ptr<PackedResourceInfo>> infos;
  for (char seed : {'a', 'b', 'c'}) {
    infos.push_back(Publish(std::string(1, seed) + ".jmg", Picture(3000, seed)));
    fs::copy_file(serverRoot_ / (infos.back()->fileName + ".lz4"), infos.back()->loadSavePath);
    loader_.Drepress(infos.back());
  }
  loader_.RunMemoryCleanUp();
  EXPECT_EQ(cleanUps, 0) << "nothing installed yet";

  // Each poll installs one file within the frame's budget.
  ASSERT_FALSE(loader_.packedDownloadDone());
  ASSERT_FALSE(loader_.packedDownloadDone());
  ASSERT_EQ(loader_.decompressedCount(), 2);
  EXPECT_EQ(cleanUps, 0);
  // Two installs are owed one clean-up: the first call runs it and the second finds nothing owed,
  // so the count stays at 1.
  loader_.RunMemoryCleanUp();
  loader_.RunMemoryCleanUp();
  EXPECT_EQ(cleanUps, 1);

  // This poll installs the third file but does not yet end the batch. The next poll does, and runs
  // the owed clean-up itself, so the count goes from 1 to 2 and a further call adds nothing.
  ASSERT_FALSE(loader_.packedDownloadDone());
  ASSERT_EQ(loader_.decompressedCount(), 3);
  EXPECT_TRUE(loader_.packedDownloadDone());
  EXPECT_EQ(cleanUps, 2) << "the batch's end runs the clean-up owed for its last file";
  loader_.RunMemoryCleanUp();
  EXPECT_EQ(cleanUps, 2);
}

// Empty content packs to a file of zero bytes. The loader has to treat that as a valid empty
// picture, with a record line of its own, and not as a damaged block.
TEST_F(RMSPackedLoadTest, AnEmptyBodyInstallsAnEmptyFile) {
  auto info = Publish("empty.jmg", "");
  ASSERT_EQ(info->size, 0);
  Download(info);
  ASSERT_TRUE(RunBatch());
  EXPECT_TRUE(loadErrors_.empty());
  EXPECT_EQ(depressErrors_, 0);
  ASSERT_TRUE(fs::exists(info->depressSavePath));
  EXPECT_EQ(fs::file_size(info->depressSavePath), 0u);
  EXPECT_EQ(Record(), "empty.jmg|" + Md5Of("") + "\n");
}

struct TransferFault {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; the server, the
  // path and the packed bytes reach them as arguments.
  void (*arrange)(testsupport::LoopbackServer& server, const std::string& path, const std::string& packed);
  const char* wordsOfTheError;
};

class RMSPackedLoadFaultTest : public RMSPackedLoadTest, public testing::WithParamInterface<TransferFault> {};

TEST_P(RMSPackedLoadFaultTest, EndsTheBatchWithTheTransfersMessageAndInstallsNothing) {
  std::string content = Picture(50000, 'f');
  auto info = Publish("ETCPmg/f.pmg", content);
  std::string path = "/ETCPmg/f.pmg.lz4";
  // Arranged after Publish, so the intact file exists and its bytes can be cut, but before
  // Download, which starts the transfer at once.
  GetParam().arrange(server_, path, testsupport::ReadFile(serverRoot_ / "ETCPmg/f.pmg.lz4"));
  Download(info);

  ASSERT_TRUE(RunBatch());
  ASSERT_EQ(loadErrors_.size(), 1u);
  EXPECT_NE(loadErrors_[0].find(GetParam().wordsOfTheError), std::string::npos) << loadErrors_[0];
  EXPECT_EQ(loadErrors_[0].find("Disk full"), std::string::npos) << loadErrors_[0];
  // A transfer fault must not be mistaken for a disk problem: the message does not say "Disk full"
  // and the failure kind stays None. The message also names the requested path.
  EXPECT_EQ(fileFailures_[0], engine::EFileFailure::None);
  EXPECT_NE(loadErrors_[0].find(path), std::string::npos) << loadErrors_[0];
  EXPECT_FALSE(fs::exists(info->depressSavePath));
  EXPECT_FALSE(fs::exists(info->loadSavePath));
  EXPECT_FALSE(fs::exists(data_ / "ETCPmg/f.pmg.lz4.tmp"));
  EXPECT_EQ(Record(), "");
}

// The first two faults both deliver half of the packed bytes. One resets the connection, while the
// other passes the full length along with the half body, so that the shortage shows only against
// the announced size. The last gives a status without a usable file.
INSTANTIATE_TEST_SUITE_P(
    Faults, RMSPackedLoadFaultTest,
    testing::Values(
        TransferFault{"ResetMidFile",
                      [](testsupport::LoopbackServer& server, const std::string& path, const std::string& packed) {
                        server.ResetAfter(path, packed, packed.size() / 2);
                      },
                      "Download Fail !! "},
        TransferFault{"TruncatedBody",
                      [](testsupport::LoopbackServer& server, const std::string& path, const std::string& packed) {
                        server.TruncateBody(path, packed.substr(0, packed.size() / 2), packed.size());
                      },
                      "Download Fail !! "},
        TransferFault{"NotFound",
                      [](testsupport::LoopbackServer& server, const std::string& path, const std::string&) {
                        server.RespondWithStatus(path, 404);
                      },
                      "404"}),
    [](const testing::TestParamInfo<TransferFault>& info) { return std::string(info.param.name); });

TEST_F(RMSPackedLoadTest, ACorruptLz4IsADecompressionFailureAndFetchedAgainNextTime) {
  auto info = Describe("bad.jmg", 0);
  testsupport::WriteFile(serverRoot_ / "bad.jmg.lz4", "\x01\x40\x10 not an lz4 block at all");
  // The real size is filled in so that the transfer itself succeeds and the failure comes from
  // unpacking. The ".lz4" is then deleted, since keeping it would only repeat the same failure.
  info->size = static_cast<std::int32_t>(fs::file_size(serverRoot_ / "bad.jmg.lz4"));
  Download(info);

  ASSERT_TRUE(RunBatch());
  EXPECT_TRUE(loadErrors_.empty());
  EXPECT_EQ(depressErrors_, 1);
  EXPECT_FALSE(fs::exists(info->loadSavePath));
  EXPECT_FALSE(fs::exists(info->depressSavePath));
  EXPECT_FALSE(fs::exists(data_ / "bad.jmg.tmp"));
  EXPECT_EQ(Record(), "");
}

// Nothing was fetched and no ".lz4" exists, yet this counts as a decompression failure because the
// file was already queued for unpacking. Unlike a load error, it does not carry over to later
// batches.
TEST_F(RMSPackedLoadTest, AQueuedLz4ThatCannotBeReadEndsTheBatchAsADecompressionFailure) {
  loader_.Drepress(Describe("missing.jmg", 10));
  ASSERT_TRUE(RunBatch());
  EXPECT_EQ(depressErrors_, 1);
  EXPECT_TRUE(loadErrors_.empty());
  // The loader is usable again: the next batch runs normally.
  auto info = Publish("next.jmg", "next");
  Download(info);
  ASSERT_TRUE(RunBatch());
  EXPECT_EQ(testsupport::ReadFile(info->depressSavePath), "next");
}

// A null entry must end the batch through the handler instead of being dereferenced.
TEST_F(RMSPackedLoadTest, AnEmptyQueueEntryEndsTheBatchAsADecompressionFailure) {
  loader_.Drepress(nullptr);
  ASSERT_TRUE(RunBatch());
  EXPECT_EQ(depressErrors_, 1);
}

TEST_F(RMSPackedLoadTest, TheFirstErrorEndsEveryLaterBatchAtItsFirstPoll) {
  auto broken = Publish("broken.jmg", Picture(5000, 'b'));
  server_.RespondWithStatus("/broken.jmg.lz4", 500);
  Download(broken);
  ASSERT_TRUE(RunBatch());
  ASSERT_EQ(loadErrors_.size(), 1u);

  auto later = Publish("later.jmg", "later");
  Download(later);
  // No frame loop is needed: the remembered load error ends this batch on its first poll and is
  // reported again with the same text. The request count of 1 shows that the later file was not
  // even asked for.
  EXPECT_TRUE(loader_.packedDownloadDone());
  ASSERT_EQ(loadErrors_.size(), 2u);
  EXPECT_EQ(loadErrors_[1], loadErrors_[0]);
  EXPECT_FALSE(fs::exists(later->depressSavePath));
  EXPECT_EQ(server_.RequestedPaths().size(), 1u);
}

// The argument of downloadDone decides the empty case: with nothing queued, false answers "not
// done" and true answers "done".
TEST_F(RMSPackedLoadTest, ABatchWithNothingQueuedEndsAtOnce) {
  EXPECT_TRUE(loader_.packedDownloadDone());
  EXPECT_FALSE(loader_.downloadDone(false));
  EXPECT_TRUE(loader_.downloadDone(true));
}

// What the final name already holds when a picture arrives: a regular file
// is replaced by the verified picture; anything else is refused untouched,
// and the ".lz4" stays for the next update.
struct FinalNameCase {
  const char* name;
  void (*arrange)(const fs::path& finalPath, const fs::path& elsewhere);
  bool installs;
};

class RMSPackedLoadFinalNameTest : public RMSPackedLoadTest, public testing::WithParamInterface<FinalNameCase> {};

TEST_P(RMSPackedLoadFinalNameTest, OnlyARegularFileIsReplaced) {
  std::string content = Picture(40000, 'n');
  auto info = Publish("ETCJmg/n.jmg", content);
  // Holds a file outside the data folder that some cases link to. Its text must survive each case,
  // which shows that the loader does not write through a link.
  testsupport::TempDir outside;
  fs::path elsewhere = outside / "other.jmg";
  testsupport::WriteFile(elsewhere, "not ours");
  GetParam().arrange(info->depressSavePath, elsewhere);
  Download(info);

  ASSERT_TRUE(RunBatch());
  EXPECT_EQ(testsupport::ReadFile(elsewhere), "not ours");
  if (GetParam().installs) {
    EXPECT_TRUE(loadErrors_.empty());
    EXPECT_FALSE(fs::is_symlink(info->depressSavePath));
    EXPECT_EQ(testsupport::ReadFile(info->depressSavePath), content);
    EXPECT_FALSE(fs::exists(info->loadSavePath));
    EXPECT_EQ(Record(), info->fileName + "|" + Md5Of(content) + "\n");
  } else {
    ASSERT_EQ(loadErrors_.size(), 1u);
    EXPECT_NE(loadErrors_[0].find(info->fileName), std::string::npos) << loadErrors_[0];
    // A refusal leaves the fetched ".lz4" byte for byte as it arrived, and no record line claims
    // an installation.
    EXPECT_EQ(testsupport::ReadFile(info->loadSavePath), testsupport::ReadFile(serverRoot_ / "ETCJmg/n.jmg.lz4"));
    EXPECT_EQ(Record(), "");
  }
}

// The hard link is a regular file, so its name is replaced, but writing into it in place would
// alter the file elsewhere. The symbolic link is refused instead of followed. The folder holds a
// subfolder, so it is not empty and a simple removal could not clear it out of the way.
INSTANTIATE_TEST_SUITE_P(
    Cases, RMSPackedLoadFinalNameTest,
    testing::Values(FinalNameCase{"Nothing", [](const fs::path&, const fs::path&) {}, true},
                    FinalNameCase{"AnOutdatedPicture",
                                  [](const fs::path& finalPath, const fs::path&) {
                                    testsupport::WriteFile(finalPath, "an older picture, longer than nothing");
                                  },
                                  true},
                    FinalNameCase{"AHardLinkToAFileElsewhere",
                                  [](const fs::path& finalPath, const fs::path& elsewhere) {
                                    fs::create_hard_link(elsewhere, finalPath);
                                  },
                                  true},
                    FinalNameCase{"ALink",
                                  [](const fs::path& finalPath, const fs::path& elsewhere) {
                                    fs::create_symlink(elsewhere, finalPath);
                                  },
                                  false},
                    FinalNameCase{"AFolder",
                                  [](const fs::path& finalPath, const fs::path&) {
                                    fs::create_directories(finalPath / "inside");
                                  },
                                  false}),
    [](const testing::TestParamInfo<FinalNameCase>& info) { return testsupport::CaseName(info.param.name); });

// A data folder on a tmpfs too small for the file (needs the right to mount).
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& where) : where_(where) {
    // Mounting needs privileges, so a failure is remembered instead of reported, and the tests
    // skip themselves when it happens.
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  // Unmounts only what was mounted. The object is local to the test body, so this runs before the
  // fixture's data folder is destroyed.
  ~SmallDisk() {
    if (mounted_) ::umount(where_.c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path where_;
  bool mounted_ = false;
};

TEST_F(RMSPackedLoadTest, AFullDiskEndsTheBatchWithDiskFull) {
  fs::path disk = data_ / "disk";
  // The mount point has to exist before SmallDisk is built. The server's copy lives in another
  // folder, so publishing is not limited by the small disk.
  fs::create_directories(disk);
  SmallDisk smallDisk(disk);
  if (!smallDisk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // Random bytes barely compress, so the ".lz4" alone overflows 64 KiB.
  std::string noise(300000, '\0');
  std::uint32_t x = 12345;
  // Each byte is the top eight bits of a 32-bit state that wraps around on overflow, which is
  // defined for unsigned values. The fixed start value gives the same noise on each run.
  for (char& c : noise) c = static_cast<char>((x = x * 1664525 + 1013904223) >> 24);
  auto info = Publish("disk/big.jmg", noise);
  Download(info);

  ASSERT_TRUE(RunBatch());
  ASSERT_EQ(loadErrors_.size(), 1u);
  EXPECT_NE(loadErrors_[0].find("Disk full"), std::string::npos) << loadErrors_[0];
  EXPECT_EQ(fileFailures_[0], engine::EFileFailure::DiskFull);
  // The transfer itself ran out of space, so the incomplete ".lz4" is removed.
  EXPECT_FALSE(fs::exists(info->loadSavePath));
  EXPECT_FALSE(fs::exists(info->depressSavePath));
}

TEST_F(RMSPackedLoadTest, ADiskThatFillsWhileDecompressingKeepsTheLz4AsItArrived) {
  fs::path disk = data_ / "disk";
  fs::create_directories(disk);
  SmallDisk smallDisk(disk);
  if (!smallDisk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // A few hundred bytes on the wire, 200 KiB once decompressed.
  auto info = Publish("disk/flat.jmg", std::string(200000, 'f'));
  Download(info);

  ASSERT_TRUE(RunBatch());
  ASSERT_EQ(loadErrors_.size(), 1u);
  EXPECT_EQ(fileFailures_[0], engine::EFileFailure::DiskFull);
  EXPECT_FALSE(fs::exists(info->depressSavePath));
  // Here the transfer was complete and just the unpacking ran out of space: 200000 bytes do not
  // fit into 65536. The ".lz4" is therefore kept intact, unlike a corrupt one, and can be unpacked
  // later without another transfer.
  EXPECT_EQ(testsupport::ReadFile(info->loadSavePath), testsupport::ReadFile(serverRoot_ / "disk/flat.jmg.lz4"));
  EXPECT_EQ(Record(), "");
}

}  // namespace
