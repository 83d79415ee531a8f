/*
 * Exercises the blocking codec LZ4Compress on byte buffers and files, and CompressManager's static
 * calls that lead to it. Calls that write a file report failure by returning false and logging the
 * reason, while Decompress returns the bytes and therefore throws. The tests list the whole folder
 * after a call, which also catches temporary files left behind.
 */
#include "compression/LZ4Compress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compression/CompressError.h"
#include "compression/CompressManager.h"
#include "compression/GameLikeData.h"
#include "support/TestSupport.h"

namespace {

using compressiontest::Bytes;
using compressiontest::GameLikeData;
using Buffer = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

Buffer ReadBytes(const fs::path& path) { return Bytes(testsupport::ReadFile(path)); }

// Files in the folder other than the expected ones (leftover temporary files).
std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted to compare with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets its own empty folder and its own codec, so a complete folder listing can be
// compared exactly.
class LZ4CompressTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  qz::LZ4Compress codec;
};

TEST_F(LZ4CompressTest, CompressesBytesAndFilesIntoTheSameStream) {
  Buffer data = GameLikeData(2500000);
  testsupport::WriteFile(dir / "plain.bin", std::string(data.begin(), data.end()));

  ASSERT_TRUE(codec.Compress(data, dir / "from-bytes.lz4"));
  ASSERT_TRUE(codec.Compress(dir / "plain.bin", dir / "from-file.lz4"));
  // Bytes and files must give identical streams, so decompressing only one of the two is enough
  // below.
  EXPECT_EQ(ReadBytes(dir / "from-bytes.lz4"), ReadBytes(dir / "from-file.lz4"));
  EXPECT_EQ(codec.Decompress(ReadBytes(dir / "from-bytes.lz4")), data);
  EXPECT_EQ(FileNames(dir.path()), (std::vector<std::string>{"from-bytes.lz4", "from-file.lz4", "plain.bin"}));
}

TEST_F(LZ4CompressTest, DecompressCheckReplacesTheDestination) {
  Buffer data = GameLikeData(1200000);
  ASSERT_TRUE(codec.Compress(data, dir / "a.lz4"));
  // The old content must vanish completely; the comparison of all bytes would show any remainder.
  testsupport::WriteFile(dir / "out.bin", "old content that is longer than nothing");

  EXPECT_TRUE(codec.DecompressCheck(ReadBytes(dir / "a.lz4"), dir / "out.bin"));
  EXPECT_EQ(ReadBytes(dir / "out.bin"), data);
  EXPECT_EQ(FileNames(dir.path()), (std::vector<std::string>{"a.lz4", "out.bin"}));
}

TEST_F(LZ4CompressTest, AnEmptyStreamGivesAnEmptyFile) {
  EXPECT_TRUE(codec.Compress(Buffer{}, dir / "empty.lz4"));
  // No input means no chunks, and the format has no header or end mark of its own, so the
  // compressed file has zero bytes. Zero bytes are in turn a valid stream and decode to nothing.
  EXPECT_EQ(fs::file_size(dir / "empty.lz4"), 0u);
  EXPECT_TRUE(codec.DecompressCheck(Buffer{}, dir / "empty.bin"));
  EXPECT_EQ(fs::file_size(dir / "empty.bin"), 0u);
  EXPECT_TRUE(codec.Decompress(Buffer{}).empty());
}

TEST_F(LZ4CompressTest, FailuresGiveFalseLogTheReasonAndLeaveNoFile) {
  Buffer data = GameLikeData(1100000);
  ASSERT_TRUE(codec.Compress(data, dir / "a.lz4"));
  Buffer truncated = ReadBytes(dir / "a.lz4");
  // Dropping the last bytes leaves the final chunk shorter than its header says, which is found
  // only once decoding gets there.
  truncated.resize(truncated.size() - 10);
  testsupport::WriteFile(dir / "out.bin", "previous");

  testsupport::LogCapture log;
  EXPECT_FALSE(codec.DecompressCheck(truncated, dir / "out.bin"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "end of stream"));
  EXPECT_EQ(testsupport::ReadFile(dir / "out.bin"), "previous");  // untouched
  // First the input is missing, then below the output folder. Neither may leave a new file, so the
  // listing still holds just the two from before.
  EXPECT_FALSE(codec.Compress(dir / "missing.bin", dir / "b.lz4"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "missing.bin"));
  EXPECT_FALSE(codec.Compress(data, dir / "no-such-folder" / "c.lz4"));
  EXPECT_EQ(FileNames(dir.path()), (std::vector<std::string>{"a.lz4", "out.bin"}));
  // There is no result value to signal a failure with here, so the same stream that gave false
  // above gives an exception.
  EXPECT_THROW(codec.Decompress(truncated), qz::CompressError);
}

TEST_F(LZ4CompressTest, TheManagerCreatesItsCodecOnFirstUseAndAgainAfterDispose) {
  Buffer data = Bytes("hello hello hello hello");
  ASSERT_TRUE(qz::CompressManager::Compress(data, dir / "h.lz4"));
  // Dispose drops the codec created by the call above; the next call must create another one
  // instead of using the old.
  qz::CompressManager::Dispose();
  EXPECT_EQ(qz::CompressManager::Decompress(ReadBytes(dir / "h.lz4")), data);
  EXPECT_TRUE(qz::CompressManager::DecompressCheck(ReadBytes(dir / "h.lz4"), dir / "h.txt"));
  EXPECT_EQ(testsupport::ReadFile(dir / "h.txt"), "hello hello hello hello");
}

}  // namespace
