/*
 * Checks how names given to the manager's static file helpers become files in the data folder, and
 * how the server and local addresses are built. Files are written through one side, the helper or
 * the plain test function, and read through the other, so an error made equally in writing and
 * reading cannot hide. Refusals come as two exception types: UnsafePathError for a name that
 * leaves the folder by its text, and SafeFileError for a link met on disk.
 */
#include <gtest/gtest.h>

#include "ResourceFixture.h"
#include "engine/SafeFile.h"
#include "engine/SafePath.h"

namespace qztest {
namespace {

class LocalStorageTest : public ResourceFixture {};

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST_F(LocalStorageTest, WriteTextAddsTheByteOrderMarkAndReadTextDropsIt) {
  RM::WriteText("note.txt", "遊戲 text");
  // The raw file holds the three mark bytes EF BB BF before the text, while ReadText gives back
  // the text alone.
  EXPECT_EQ(testsupport::ReadFile(data_ / "note.txt"), "\xEF\xBB\xBF遊戲 text");
  EXPECT_EQ(RM::ReadText("note.txt"), "遊戲 text");
  EXPECT_EQ(RM::ReadText("  note.txt "), "遊戲 text");  // the path is trimmed

  RM::WriteText("note.txt", "");  // empty text: the file stays as it was
  EXPECT_EQ(RM::ReadText("note.txt"), "遊戲 text");

  testsupport::WriteFile(data_ / "plain.txt", "no mark");
  EXPECT_EQ(RM::ReadText("plain.txt"), "no mark");
  // A missing file reads as empty text, so a caller cannot tell it from an empty file by the
  // result. ReadByte does make that difference.
  EXPECT_EQ(RM::ReadText("missing.txt"), "");
}

TEST_F(LocalStorageTest, BytesRoundTripAndMissingFilesAreNone) {
  // The length 3 is given because the data starts with a zero byte, at which a plain C string
  // would end.
  RM::WriteByte("blob.bin", Bytes(std::string("\0\x01\xFF", 3)));
  EXPECT_EQ(RM::ReadByte("blob.bin"), Bytes(std::string("\0\x01\xFF", 3)));
  RM::WriteByteAtPackedLocal("packed.bin", Bytes("p"));
  EXPECT_EQ(testsupport::ReadFile(data_ / "packed.bin"), "p");
  EXPECT_FALSE(RM::ReadByte("nothing.bin").has_value());
  RM::RemoveFile("blob.bin");
  RM::RemoveFile("blob.bin");  // already gone: nothing happens
  EXPECT_FALSE(std::filesystem::exists(data_ / "blob.bin"));
}

TEST_F(LocalStorageTest, WritingIntoAMissingFolderFailsNamingThePath) {
  // Caught by hand rather than with EXPECT_THROW, because the message has to be examined too.
  try {
    RM::WriteText("no/such/folder.txt", "x");
    FAIL() << "expected a failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_NE(std::string(failure.what()).find("no/such/folder.txt"), std::string::npos) << failure.what();
  }
  // The failed write must not leave the first part of the folder path behind.
  EXPECT_FALSE(std::filesystem::exists(data_ / "no"));
}

TEST_F(LocalStorageTest, NamesLeavingTheDataFolderAreRefused) {
  // The names climb out directly, through an absolute path, and behind a folder: in the last one
  // "a/.." returns to the data folder and the next ".." leaves it.
  for (const char* name : {"../escape.txt", "/tmp/escape.txt", "a/../../escape.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(RM::WriteText(name, "x"), engine::UnsafePathError);
    EXPECT_THROW(RM::WriteByte(name, Bytes("x")), engine::UnsafePathError);
    EXPECT_THROW(RM::ReadText(name), engine::UnsafePathError);
    EXPECT_THROW(RM::RemoveFile(name), engine::UnsafePathError);
  }
  EXPECT_FALSE(std::filesystem::exists(data_.path().parent_path() / "escape.txt"));
}

TEST_F(LocalStorageTest, PlantedLinksAreNeitherFollowedNorWrittenThrough) {
  testsupport::TempDir outside;
  testsupport::WriteFile(outside / "secret.txt", "outside");
  // One link is a folder in the middle of a path, the other is the last part of the name. The
  // first is refused for reading, writing and removing; the second is refused for reading but may
  // be replaced by a write.
  std::filesystem::create_directory_symlink(outside.path(), data_ / "linked");
  std::filesystem::create_symlink(outside / "secret.txt", data_ / "note.txt");
  EXPECT_THROW(RM::WriteText("linked/new.txt", "x"), engine::SafeFileError);
  EXPECT_THROW(RM::ReadText("linked/secret.txt"), engine::SafeFileError);
  EXPECT_THROW(RM::ReadText("note.txt"), engine::SafeFileError);
  EXPECT_THROW(RM::RemoveFile("linked/secret.txt"), engine::SafeFileError);
  // Writing a name that is a link replaces the link, not what it points to.
  RM::WriteText("note.txt", "mine");
  EXPECT_FALSE(std::filesystem::is_symlink(data_ / "note.txt"));
  EXPECT_EQ(RM::ReadText("note.txt"), "mine");
  EXPECT_EQ(testsupport::ReadFile(outside / "secret.txt"), "outside");
  EXPECT_FALSE(std::filesystem::exists(outside / "new.txt"));
}

TEST_F(LocalStorageTest, ServerAddressesUseTheVersionFolderAndTheQuery) {
  const std::string base = http_.Url("/vud/");
  // With no version yet, the address is the base, an empty folder name and a slash, so it ends in
  // "/vud//".
  EXPECT_EQ(RM::GetServerUrl(), base + "/");  // before the check
  RM::resourceVersion = "12";
  EXPECT_EQ(RM::GetServerUrl(), base + "12/");
  const std::pair<std::string, std::string> cases[] = {
      {RM::GetLuaPath("a.lua"), "12/LuaScripts/a.lua?"},
      {RM::GetResourcePackedPath("p.dat"), "12/ResourcesPacked/p.dat?"},
      {RM::GetResourcePath("b.unity3d"), "12/Android/Resources/b.unity3d?"},
      {RM::GetPatchDataPath("d"), "12/Android/PatchData/d?"},
      {RM::GetBasePackagePath("e"), "12/Android/BasePackage/e?"},
      {RM::GetCommonPath("f", true), "12/Android/f?"},
      {RM::GetCommonPath("f", false), "12/f?"},
  };
  for (const auto& [address, expected] : cases) {
    // Only the part up to the question mark is compared, as the time stamp behind it changes from
    // call to call.
    EXPECT_EQ(address.substr(0, base.size() + expected.size()), base + expected);
    EXPECT_GT(address.size(), base.size() + expected.size());  // the time stamp follows
  }
}

TEST_F(LocalStorageTest, LocalPathsAndAssetAddresses) {
  const std::string folder = data_.path().string();
  EXPECT_EQ(RM::GetResourceLocalPath("Jma/a.jmxa"), folder + "/Jma/a.jmxa");
  EXPECT_EQ(RM::GetResourcePackedLocalPath("Jma/a.jmxa"), folder + "/Jma/a.jmxa");
  EXPECT_EQ(RM::GetResourceLocalUrl("x"), "file://" + folder + "/x");
  RM::resourceVersion = "3";
  // A search that may match only at position 0 is a prefix test, which again leaves the time stamp
  // out.
  EXPECT_EQ(manager().GetAssetUrl("ui").rfind(http_.Url("/vud/3/Android/Resources/ui.unity3d?"), 0), 0u);
  // Once the bundle is in the data folder, the same call answers with the local file instead of
  // the server.
  testsupport::WriteFile(data_ / "ui.unity3d", "bundle");
  EXPECT_EQ(manager().GetAssetUrl("ui"), "file://" + folder + "/ui.unity3d");
}

}  // namespace
}  // namespace qztest
