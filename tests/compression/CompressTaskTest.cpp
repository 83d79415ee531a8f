/*
 * Runs CompressManager's decompression tasks on a frame loop stepped by hand and checks the files
 * they leave, the cause they end with and the progress they report. Input is built in memory, as a
 * single LZ4 stream or as a pack of named members, and passed as a task body to Start. The
 * callback given there records the outcome in the fixture, so a test reads cause only after
 * stepping the loop until the task has ended. The fixture makes a temporary folder the persistent
 * data path, and pack members are looked for there; a second folder holds input files so that they
 * never mix with the output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compression/CompressManager.h"
#include "compression/GameLikeData.h"
#include "compression/LZ4StreamWriter.h"
#include "compression/ZSourceData.h"
#include "compression/ZlibFilesPack.h"
#include "engine/Application.h"
#include "engine/FrameLoop.h"
#include "engine/Time.h"
#include "support/TestSupport.h"
#include "tasks/Coroutines.h"

namespace {

using compressiontest::Bytes;
using compressiontest::GameLikeData;
using qz::CompressManager;
using qz::ENotifyCause;
using Buffer = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Flush has to come before bytes(): the writer gathers input into chunks, and a last chunk that is
// not full goes out only then.
Buffer Stream(const Buffer& data) {
  qz::MemorySink sink;
  qz::LZ4StreamWriter writer(sink);
  writer.Write(data);
  writer.Flush();
  return sink.bytes();
}

// The error_code overload keeps a missing file from throwing. Missing and empty files both give 0,
// so callers that must tell them apart need fs::exists as well.
std::uintmax_t SizeOrZero(const fs::path& path) {
  std::error_code error;
  auto size = fs::file_size(path, error);
  return error ? 0 : size;
}

class CompressTaskTest : public ::testing::Test {
 protected:
  // The members are already constructed when this body runs, so data.path() names an existing
  // folder.
  CompressTaskTest() { engine::Application::SetPersistentDataPath(data.path()); }
  // Disposes the manager's static state while the folders and the loop still exist, since members
  // are destroyed after this body. The next test then starts without this one's codec.
  ~CompressTaskTest() override { CompressManager::Dispose(); }

  // The callback captures the fixture, so a task must not outlive the test that started it. Until
  // the callback runs, cause stays None, which lets a check for Ok or Error also prove that the
  // task reported its end.
  std::shared_ptr<qz::CoroutineInfo> Start(qz::TaskBody body) {
    return qz::Coroutines::Start(std::move(body), [this](const std::shared_ptr<qz::CoroutineInfo>&, ENotifyCause how) {
      cause = how;
      endFrame = engine::Time::frameCount();
    });
  }
  // Steps until the task has ended, at most a few hundred frames.
  void Finish(const std::shared_ptr<qz::CoroutineInfo>& task) {
    // The cap turns a task that never ends into a failed assertion instead of a hanging test.
    for (int frame = 0; frame < 300 && !task->ended(); ++frame) loop.Step();
    ASSERT_TRUE(task->ended());
  }
  // Builds the pack as a file in scratch and returns its bytes. Keeping it out of the data folder
  // matters to tests that expect that folder to be empty afterwards.
  Buffer Pack(const std::vector<std::pair<std::string, Buffer>>& members) {
    std::vector<qz::ZSourceData> sources;
    for (const auto& [name, bytes] : members) sources.push_back({name, bytes, {}});
    qz::ZlibFilesPack::GeneratePack(scratch / "pack.bin", sources);
    return Bytes(testsupport::ReadFile(scratch / "pack.bin"));
  }

  testsupport::TempDir data;
  testsupport::TempDir scratch;
  engine::FrameLoop loop;
  ENotifyCause cause = ENotifyCause::None;
  int endFrame = -1;
};

// The temporary file beside destination (its name is unique: the
// destination's name and a suffix); empty when there is none.
fs::path TemporaryBeside(const fs::path& destination) {
  for (const auto& entry : fs::directory_iterator(destination.parent_path())) {
    const std::string name = entry.path().filename().string();
    // The added dot keeps the destination itself from matching: "bundle.unity3d" does not start
    // with "bundle.unity3d.", while the same name with a suffix does.
    if (name.starts_with(destination.filename().string() + ".")) return entry.path();
  }
  return {};
}

TEST_F(CompressTaskTest, DecompressesOneSlicePerFrameAndShowsTheFileOnlyWhenComplete) {
  Buffer content = GameLikeData(2500000);
  fs::path destination = data / "bundle.unity3d";
  auto task = Start(CompressManager::Decompress(Stream(content), destination));

  // The wrapper runs the codec's body nested: its first slice comes a frame later.
  fs::path temporary = TemporaryBeside(destination);
  EXPECT_TRUE(temporary.empty() || SizeOrZero(temporary) == 0u);
  std::vector<std::uintmax_t> written;
  // Three slices and an ending frame are expected, so 20 steps leave ample room and still bound
  // the loop.
  while (!task->ended() && written.size() < 20) {
    loop.Step();
    // The name is looked up until it is found and then kept, so the later checks ask about that
    // same path even after the file has gone.
    if (temporary.empty()) temporary = TemporaryBeside(destination);
    // One entry for each frame, taken after the step: written[0] is the size after the first
    // slice. Once the temporary file is gone the entry is 0.
    written.push_back(temporary.empty() ? 0 : SizeOrZero(temporary));
    // While the temporary file exists the destination must not, so nobody can open a half-written
    // bundle under its final name.
    if (fs::exists(temporary)) {
      EXPECT_FALSE(fs::exists(destination));
    }
  }
  EXPECT_EQ(cause, ENotifyCause::Ok);
  EXPECT_EQ(Bytes(testsupport::ReadFile(destination)), content);
  EXPECT_FALSE(fs::exists(temporary));
  // 1000000 bytes per frame: 1000000, 2000000, 2500000, then the end.
  ASSERT_GE(written.size(), 3u);
  EXPECT_EQ(written[0], 1000000u);
  EXPECT_EQ(written[1], 2000000u);
  EXPECT_EQ(written[2], 2500000u);
}

TEST_F(CompressTaskTest, ReadsTheStreamFromAFile) {
  Buffer content = GameLikeData(300000);
  Buffer stream = Stream(content);
  // The input lies in scratch and is passed as a path, which picks the overload that reads the
  // stream from disk.
  testsupport::WriteFile(scratch / "in.lz4", std::string(stream.begin(), stream.end()));
  auto task = Start(CompressManager::Decompress(scratch / "in.lz4", data / "out.bin"));
  Finish(task);
  EXPECT_EQ(cause, ENotifyCause::Ok);
  EXPECT_EQ(Bytes(testsupport::ReadFile(data / "out.bin")), content);
}

TEST_F(CompressTaskTest, ABrokenStreamEndsTheTaskWithAnErrorAndLeavesNoFile) {
  Buffer stream = Stream(GameLikeData(2500000));
  // Only the tail is missing, so the header of the last chunk still promises more data than the
  // stream holds.
  stream.resize(stream.size() - 100);
  testsupport::LogCapture log;
  auto task = Start(CompressManager::Decompress(stream, data / "out.bin"));
  Finish(task);
  EXPECT_EQ(cause, ENotifyCause::Error);
  EXPECT_NE(task->errorMessage().find("end of stream"), std::string::npos) << task->errorMessage();
  // An empty folder rules out both the destination and a leftover temporary file, whatever its
  // name.
  EXPECT_TRUE(fs::is_empty(data.path()));
}

TEST_F(CompressTaskTest, UnpacksAPackWithProgressRisingAndFallingBackToZero) {
  Buffer pack = Pack({{"ResourceList", Bytes("[]")},
                      {"a", GameLikeData(2100000, 1)},
                      {"b", GameLikeData(1500000, 2)},
                      {"c", {}}});
  auto task = Start(CompressManager::DataReadAndDecompress(pack));
  // The first sample is taken before any step, so it shows the value a started task has before it
  // makes progress.
  std::vector<float> progress{CompressManager::decompressProgress()};
  while (!task->ended() && progress.size() < 100) {
    loop.Step();
    progress.push_back(CompressManager::decompressProgress());
  }
  EXPECT_EQ(cause, ENotifyCause::Ok);
  EXPECT_EQ(progress.front(), 0.0f);
  EXPECT_EQ(progress.back(), 0.0f);
  // Rising to 1 without ever falling, then back to 0 once the pack is done.
  auto top = std::find(progress.begin(), progress.end(), 1.0f);
  ASSERT_NE(top, progress.end());
  // The range ends at top + 1 to include the 1 itself; this is valid because the assertion above
  // ensures that top is not the end.
  EXPECT_TRUE(std::is_sorted(progress.begin(), top + 1));
  auto cleared = std::find(top, progress.end(), 0.0f);
  // An empty range would pass here too, but the check that the last sample is 0 guarantees that
  // cleared points at a real entry.
  EXPECT_TRUE(std::all_of(cleared, progress.end(), [](float value) { return value == 0.0f; }));
  // 0.5 fits two of four members done. Counted in bytes, the first two would make about 2100002 /
  // 3600002 = 0.58, so the members count equally whatever their size.
  EXPECT_NE(std::find(progress.begin(), progress.end(), 0.5f), progress.end());

  // The member named ResourceList gets the extension .dat, the others get .unity3d.
  EXPECT_EQ(testsupport::ReadFile(data / "ResourceList.dat"), "[]");
  EXPECT_EQ(Bytes(testsupport::ReadFile(data / "a.unity3d")), GameLikeData(2100000, 1));
  EXPECT_EQ(Bytes(testsupport::ReadFile(data / "b.unity3d")), GameLikeData(1500000, 2));
  // A member without data still produces a file, of length zero.
  EXPECT_EQ(fs::file_size(data / "c.unity3d"), 0u);
}

TEST_F(CompressTaskTest, AFailedMemberIsReportedAndTheOthersAreStillUnpacked) {
  Buffer pack = Pack({{"good1", Bytes("one")}, {"bad", Bytes("xxxxxxxxxx")}, {"good2", Bytes("two")}});
  // Cut the middle member's stream: replace its last byte's chunk length.
  // The members are raw chunks: flags 2, length, bytes.
  std::size_t header = static_cast<std::size_t>(qz::ZlibFilesPack::readint(pack, 0));
  std::size_t badStart = header + 5;  // after "one"'s chunk: 02 03 'o' 'n' 'e'
  // Confirms that the offset really hits a raw chunk's flags before the next byte is overwritten;
  // a changed layout fails here and not in a confusing way later.
  ASSERT_EQ(pack[badStart], 0x02);
  // After these two bytes only 10 + 5 = 15 bytes remain, the rest of this member and all of the
  // next, so 127 cannot be satisfied.
  pack[badStart + 1] = 0x7F;  // claims 127 bytes, runs into the next member and past the end
  testsupport::LogCapture log;
  auto task = Start(CompressManager::DataReadAndDecompress(pack));
  Finish(task);
  EXPECT_EQ(cause, ENotifyCause::Error);
  EXPECT_NE(task->errorMessage().find("Decompress Error : bad"), std::string::npos) << task->errorMessage();
  EXPECT_EQ(testsupport::ReadFile(data / "good1.unity3d"), "one");
  // This member comes after the bad one, so its file shows that the task went on past the failure
  // and reported the error at the end.
  EXPECT_EQ(testsupport::ReadFile(data / "good2.unity3d"), "two");
  EXPECT_FALSE(fs::exists(data / "bad.unity3d"));
  EXPECT_EQ(CompressManager::decompressProgress(), 0.0f);
}

TEST_F(CompressTaskTest, MembersAreNeverWrittenThroughALinkBelowTheDataFolder) {
  testsupport::TempDir outside;
  // Member names hold no folder; a link planted at a member's own name (or
  // at the temporary name beside it) is replaced, never written through.
  fs::create_symlink(outside / "victim", data / "linked.unity3d");
  fs::create_symlink(outside / "victim.tmp", data / "fine.unity3d.tmp");
  Buffer pack = Pack({{"linked", Bytes("one")}, {"fine", Bytes("three")}});
  auto task = Start(CompressManager::DataReadAndDecompress(pack));
  Finish(task);
  EXPECT_EQ(cause, ENotifyCause::Ok) << task->errorMessage();
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_FALSE(fs::is_symlink(data / "linked.unity3d"));
  EXPECT_EQ(testsupport::ReadFile(data / "linked.unity3d"), "one");
  EXPECT_EQ(testsupport::ReadFile(data / "fine.unity3d"), "three");
}

TEST_F(CompressTaskTest, ARefusedHeaderEndsThePackTaskWithAnErrorAndWritesNothing) {
  Buffer pack;
  // Header length by hand: 8 for this integer and the member count, 2 for the name's length
  // prefix, 5 for the characters of "../up" and 8 for the two integers after it, 23 in all.
  qz::ZlibFilesPack::writeint(pack, 8 + 2 + 5 + 8);
  qz::ZlibFilesPack::writeint(pack, 1);
  qz::ZlibFilesPack::writestr(pack, "../up");
  qz::ZlibFilesPack::writeint(pack, 0);
  qz::ZlibFilesPack::writeint(pack, 0);
  testsupport::LogCapture log;
  auto task = Start(CompressManager::DataReadAndDecompress(pack));
  Finish(task);
  EXPECT_EQ(cause, ENotifyCause::Error);
  EXPECT_NE(task->errorMessage().find("path separator"), std::string::npos) << task->errorMessage();
  EXPECT_TRUE(fs::is_empty(data.path()));
  // This is where the name would lead if it were simply appended to the data folder, outside the
  // folder checked above.
  EXPECT_FALSE(fs::exists(data.path().parent_path() / "up.unity3d"));
}

}  // namespace
