#include "engine/FileHashPool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace {

using engine::FileHashPool;
using Outcome = engine::FileHashPool::Outcome;

std::chrono::steady_clock::time_point Soon() { return std::chrono::steady_clock::now() + std::chrono::seconds(10); }

std::string Md5Text(const FileHashPool::Result& result) { return engine::Hash::ToHex(result.md5); }

class FileHashPoolTest : public ::testing::Test {
 protected:
  testsupport::TempDir folder_;
};

// Each kind of name gives its outcome; files larger than one read and empty
// ones hash like the whole bytes, and every result arrives in its place.
TEST_F(FileHashPoolTest, EachFileGetsItsOwnOutcomeInItsPlace) {
  std::string large(FileHashPool::kReadSize * 2 + 17, 'x');
  std::string oneRead(FileHashPool::kReadSize, 'z');  // the read after it finds the end
  testsupport::WriteFile(folder_ / "a.txt", "alpha");
  testsupport::WriteFile(folder_ / "sub/large.bin", large);
  testsupport::WriteFile(folder_ / "sub/one-read.bin", oneRead);
  testsupport::WriteFile(folder_ / "other/b.txt", "beta");
  testsupport::WriteFile(folder_ / "empty", "");
  std::filesystem::create_directories(folder_ / "folder");
  // Links planted under listed names are not followed, however they point.
  std::filesystem::create_symlink(folder_ / "a.txt", folder_ / "link-to-file");
  std::filesystem::create_symlink("/dev/zero", folder_ / "link-to-zero");
  std::filesystem::create_directory_symlink(folder_ / "other", folder_ / "linked-folder");
  std::filesystem::create_directories(folder_ / "deep");
  std::filesystem::create_directory_symlink("/dev", folder_ / "deep/dev");
  struct Case {
    std::string name;
    Outcome outcome;
    std::string md5;
  } cases[] = {
      {"a.txt", Outcome::Hashed, engine::Hash::ToHex(engine::Hash::MD5(std::string_view("alpha")))},
      {"missing.txt", Outcome::Missing, ""},
      {"sub/large.bin", Outcome::Hashed, engine::Hash::ToHex(engine::Hash::MD5(std::string_view(large)))},
      {"no/such/folder/x", Outcome::Missing, ""},
      {"a.txt/below", Outcome::Missing, ""},  // a file where a folder should be
      {"empty", Outcome::Hashed, engine::Hash::ToHex(engine::Hash::MD5(std::string_view("")))},
      {"folder", Outcome::Failed, ""},
      // Folders change from file to file and back: each file is looked up in its own.
      {"other/b.txt", Outcome::Hashed, engine::Hash::ToHex(engine::Hash::MD5(std::string_view("beta")))},
      {"sub/one-read.bin", Outcome::Hashed, engine::Hash::ToHex(engine::Hash::MD5(std::string_view(oneRead)))},
      {"sub/b.txt", Outcome::Missing, ""},
      {"other/b.txt", Outcome::Hashed, engine::Hash::ToHex(engine::Hash::MD5(std::string_view("beta")))},
      {"no/such/folder/y", Outcome::Missing, ""},
      {"link-to-file", Outcome::Failed, ""},
      {"link-to-zero", Outcome::Failed, ""},
      {"linked-folder/b.txt", Outcome::Failed, ""},
      {"deep/dev/zero", Outcome::Failed, ""},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back(c.name);
  FileHashPool pool(3);
  auto batch = pool.HashFiles(folder_.path(), names);
  ASSERT_EQ(batch->size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_TRUE(batch->WaitFor(i, Soon()));
    EXPECT_EQ(batch->result(i).outcome, cases[i].outcome);
    if (cases[i].outcome == Outcome::Hashed) {
      EXPECT_EQ(Md5Text(batch->result(i)), cases[i].md5);
    }
  }
  EXPECT_NE(batch->result(6).error.find((folder_ / "folder").string()), std::string::npos);
}

TEST_F(FileHashPoolTest, AFolderThatDoesNotExistMakesEveryFileMissing) {
  FileHashPool pool(1);
  auto batch = pool.HashFiles(folder_ / "absent", {"a", "b"});
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(batch->WaitFor(i, Soon()));
    EXPECT_EQ(batch->result(i).outcome, Outcome::Missing);
  }
}

TEST_F(FileHashPoolTest, AFileThatIsNotAFolderCannotBeTheBatchFolder) {
  testsupport::WriteFile(folder_ / "plain", "x");
  FileHashPool pool(1);
  EXPECT_THROW(pool.HashFiles(folder_ / "plain", {"a"}), std::runtime_error);
}

// Many batches at once on a few threads: every file of every batch gets its
// own digest, and a dropped batch does not hold the others up.
TEST_F(FileHashPoolTest, ManyBatchesShareThePoolAndADroppedOneIsSkipped) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back("f" + std::to_string(i));
    testsupport::WriteFile(folder_ / names.back(), "content " + std::to_string(i));
  }
  FileHashPool pool(4);
  auto dropped = pool.HashFiles(folder_.path(), names);
  dropped.reset();
  std::vector<std::shared_ptr<FileHashPool::Batch>> batches;
  for (int b = 0; b < 4; ++b) batches.push_back(pool.HashFiles(folder_.path(), names));
  for (const auto& batch : batches) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      ASSERT_TRUE(batch->WaitFor(i, Soon()));
      ASSERT_EQ(Md5Text(batch->result(i)),
                engine::Hash::ToHex(engine::Hash::MD5(std::string_view("content " + std::to_string(i)))));
    }
  }
}

// Two threads waiting on one batch, each for a different file behind a slow
// one: a file that one of them does not wait for must not leave the other
// asleep until its deadline.
TEST_F(FileHashPoolTest, EveryWaiterWakesWhenItsFileIsReady) {
  testsupport::WriteFile(folder_ / "large", std::string(16 << 20, 'y'));
  testsupport::WriteFile(folder_ / "a", "a");
  testsupport::WriteFile(folder_ / "b", "b");
  FileHashPool pool(1);
  auto batch = pool.HashFiles(folder_.path(), {"large", "a", "b"});
  auto start = std::chrono::steady_clock::now();
  bool otherReady = false;
  std::thread other([&] { otherReady = batch->WaitFor(1, Soon()); });
  ASSERT_TRUE(batch->WaitFor(2, Soon()));
  other.join();
  EXPECT_TRUE(otherReady);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A named pipe under a listed name has no writer: opening it must not hold
// the worker, or the file after it would never be hashed.
TEST_F(FileHashPoolTest, APipeUnderAListedNameDoesNotHoldTheWorker) {
  ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0600), 0);
  testsupport::WriteFile(folder_ / "after", "after");
  FileHashPool pool(1);
  auto batch = pool.HashFiles(folder_.path(), {"pipe", "after"});
  bool ready = batch->WaitFor(1, Soon());
  if (!ready) {
    // Let the stuck worker go, so that the pool can end.
    int writer = ::open((folder_ / "pipe").c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  ASSERT_TRUE(ready);
  EXPECT_EQ(Md5Text(batch->result(1)), engine::Hash::ToHex(engine::Hash::MD5(std::string_view("after"))));
}

TEST_F(FileHashPoolTest, WaitingGivesUpAtTheDeadline) {
  // One thread busy with a large file: the file behind it is not ready at once.
  testsupport::WriteFile(folder_ / "large", std::string(64 << 20, 'y'));
  testsupport::WriteFile(folder_ / "small", "s");
  FileHashPool pool(1);
  auto batch = pool.HashFiles(folder_.path(), {"large", "small"});
  auto start = std::chrono::steady_clock::now();
  batch->WaitFor(1, start);  // a deadline already passed: no wait for the large file
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  ASSERT_TRUE(batch->WaitFor(1, Soon()));
  EXPECT_EQ(batch->result(1).outcome, Outcome::Hashed);
}

}  // namespace
