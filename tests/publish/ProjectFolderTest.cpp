/*
 * Checks path clipping, then copies one tree over another and deletes the source. The steps depend
 * on their order: SetDataPath fixes the destination, CopyAll is given only the source, and the old
 * panel.txt proves that existing files are overwritten.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "publish/ProjectCopyFolder.h"
#include "publish/ProjectFolder.h"
#include "support/TestSupport.h"

namespace {

TEST(ProjectFolderTest, ClipsCopiesAndMirrorsFolderTrees) {
  testsupport::TempDir dir;
  const std::string root = dir.path().generic_string();
  qz::ProjectFolder::SetDataPath(root + "/Project/Assets");
  EXPECT_EQ(qz::ProjectFolder::ProjectPath(), root + "/Project/");
  EXPECT_EQ(qz::ProjectFolder::ClipFolderPath("/a/b", "/a/b/c/d.txt"), "c/d.txt");
  EXPECT_EQ(qz::ProjectFolder::ClipFolderPath("/a/b", "/a/b"), "");

  testsupport::WriteFile(dir.path() / "Source/UI/panel.txt", "panel");
  testsupport::WriteFile(dir.path() / "Source/UI/Icons/icon.txt", "icon");
  std::filesystem::create_directories(dir.path() / "Project/Assets");
  testsupport::WriteFile(dir.path() / "Project/Assets/UI/panel.txt", "old");
  qz::ProjectCopyFolder(root + "/Source").CopyAll();
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "Project/Assets/UI/panel.txt"), "panel");
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "Project/Assets/UI/Icons/icon.txt"), "icon");

  qz::ProjectFolder::DeleteFolder(root + "/Source");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Source"));
  // The data path is static state that outlives this test, so it is emptied again for whatever
  // runs next.
  qz::ProjectFolder::SetDataPath("");
}

}  // namespace
