/*
 * Checks that a data folder has one holder at a time, whose pid stands in the lock file, and that
 * a symbolic link in the lock file's place is refused. The first test keeps a lock while a second
 * attempt runs out its wait, then releases it and locks again.
 */
#include "engine/DataFolderLock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "support/TestSupport.h"

namespace {

using engine::DataFolderLock;

TEST(DataFolderLockTest, ASecondHolderWaitsThenFailsNamingTheFirst) {
  testsupport::TempDir folder;
  std::optional<DataFolderLock> first = DataFolderLock::Acquire(folder.path(), std::chrono::milliseconds(0));
  EXPECT_EQ(testsupport::ReadFile(folder / DataFolderLock::LOCK_FILE_NAME), std::to_string(::getpid()) + "\n");

  const auto started = std::chrono::steady_clock::now();
  // Both attempts come from this process, so the pid in the message is the test's own.
  try {
    DataFolderLock::Acquire(folder.path(), std::chrono::milliseconds(300));
    FAIL() << "a second lock was granted";
  } catch (const engine::DataFolderInUseError& failure) {
    EXPECT_EQ(std::string(failure.what()), "data folder " + folder.path().string() +
                                               " is in use by another run (pid " + std::to_string(::getpid()) + ")");
  }
  // An attempt that gave up before its 300 ms were over would fail here.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));

  first.reset();  // let go: the next run gets it at once
  EXPECT_NO_THROW(DataFolderLock::Acquire(folder.path(), std::chrono::milliseconds(0)));
}

TEST(DataFolderLockTest, ALinkPlantedAsTheLockFileIsRefused) {
  testsupport::TempDir folder, outside;
  testsupport::WriteFile(outside / "victim", "keep");
  std::filesystem::create_symlink(outside / "victim", folder / DataFolderLock::LOCK_FILE_NAME);
  EXPECT_THROW(DataFolderLock::Acquire(folder.path(), std::chrono::milliseconds(0)), engine::SafeFileError);
  // A pid line written through the link would have replaced "keep".
  EXPECT_EQ(testsupport::ReadFile(outside / "victim"), "keep");
}

}  // namespace
