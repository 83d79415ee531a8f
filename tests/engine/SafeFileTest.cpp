/*
 * Checks file access confined to a root folder against a real temporary tree with symbolic links,
 * a pipe and folders placed where files belong. The fixture builds the tree and selects one of two
 * path resolvers, and each test then calls SafeFile or SafeTemporaryFile with paths relative to
 * the data folder. Refusals are compared by message text, and the outside folder is examined
 * afterwards to show that nothing was written through a link. The resolver choice is a static
 * setting, so it is made before each test and put back after it.
 */
#include "engine/SafeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/SafePath.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::SafeFile;
using engine::SafeFileError;
using engine::SafeTemporaryFile;

// A view, not a copy. When called with a literal, the temporary string lives only to the end of
// that statement, so the result must be used within the same call.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads from the current position to the end and leaves the descriptor open for its owner. A read
// error ends the loop too and returns what was read so far.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// A data folder beside an "outside" folder that planted links point into.
// Every case runs twice: with the kernel's openat2 and with the checked walk.
class SafeFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Chosen before the test body runs, so that all its calls go through the same resolver.
    SafeFile::UseKernelResolve(GetParam());
    fs::create_directories(data());
    fs::create_directories(outside());
    testsupport::WriteFile(outside() / "secret.txt", "outside");
    fs::create_directories(data() / "Lua");
    testsupport::WriteFile(data() / "Lua/a.lua", "inside");
    // Two kinds of link are planted: a folder link in the middle of a path, and below it a file
    // link as the last part. They have to be refused separately, since refusing to follow the last
    // part alone would miss the first kind.
    fs::create_directory_symlink(outside(), data() / "Lua/linked");
    fs::create_symlink(outside() / "secret.txt", data() / "Lua/b.lua");
    testsupport::WriteFile(data() / "plain.txt", "file");
  }
  // The switch outlives the fixture, so it is set back to the kernel resolver for whatever runs
  // next in the process.
  void TearDown() override { SafeFile::UseKernelResolve(true); }

  fs::path data() const { return dir_.path() / "data"; }
  fs::path outside() const { return dir_.path() / "outside"; }

  // The message of the SafeFileError that body throws; empty when none.
  template <class Body>
  std::string Refusal(Body body) {
    // Other exception types pass through and fail the test. If nothing is thrown the text is
    // empty, so a search for a reason finds nothing and the caller's check fails as well.
    try {
      body();
    } catch (const SafeFileError& failure) {
      return failure.what();
    }
    return {};
  }

  testsupport::TempDir dir_;
};

TEST_P(SafeFileTest, OpensFilesBelowTheRoot) {
  engine::FileHandle read = SafeFile::Open(data(), "Lua/a.lua", SafeFile::Access::Read);
  EXPECT_EQ(ReadAll(read.get()), "inside");
  {
    // Write creates the missing file. The inner block ends the handle's life before the content is
    // read back.
    engine::FileHandle write = SafeFile::Open(data(), "Lua/new.lua", SafeFile::Access::Write);
    ASSERT_EQ(::write(write.get(), "x", 1), 1);
  }
  EXPECT_EQ(testsupport::ReadFile(data() / "Lua/new.lua"), "x");
  EXPECT_EQ(SafeFile::FileSize(data(), "Lua/a.lua"), 6u);
  // A missing file is an empty result here, not an error, and so is a missing folder on the way.
  // Open, by contrast, throws for a missing folder.
  EXPECT_EQ(SafeFile::FileSize(data(), "Lua/missing.lua"), std::nullopt);
  EXPECT_EQ(SafeFile::FileSize(data(), "NoFolder/missing.lua"), std::nullopt);
}

TEST_P(SafeFileTest, RefusesLinksAndWrongKinds) {
  struct Case {
    const char* name;
    SafeFile::Access access;
    const char* reason;
  };
  const Case cases[] = {
      {"Lua/linked/secret.txt", SafeFile::Access::Read, "symbolic link"},
      {"Lua/linked/new.txt", SafeFile::Access::Write, "symbolic link"},
      {"Lua/b.lua", SafeFile::Access::Read, "symbolic link"},
      {"Lua/b.lua", SafeFile::Access::Write, "symbolic link"},
      {"Lua/b.lua", SafeFile::Access::Append, "symbolic link"},
      {"Lua", SafeFile::Access::Read, "a folder where a file belongs"},
      {"Lua", SafeFile::Access::Write, "a folder where a file belongs"},
      {"plain.txt/x.lua", SafeFile::Access::Write, "a file where a folder belongs"},
      {"Missing/x.lua", SafeFile::Access::Write, "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.access)));
    std::string refusal = Refusal([&] { SafeFile::Open(data(), c.name, c.access); });
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
    // The message must carry the relative path as well as the reason, so that a logged refusal can
    // be traced to a file.
    EXPECT_NE(refusal.find(c.name), std::string::npos) << refusal;
  }
  // A refusal alone is not enough: opening for writing could have emptied or created the target
  // first. The old content and the absent new.txt rule that out.
  EXPECT_EQ(testsupport::ReadFile(outside() / "secret.txt"), "outside");
  EXPECT_FALSE(fs::exists(outside() / "new.txt"));
  EXPECT_NE(Refusal([&] { SafeFile::FileSize(data(), "Lua/b.lua"); }).find("symbolic link"), std::string::npos);
  EXPECT_NE(Refusal([&] { SafeFile::FileSize(data(), "Lua"); }).find("folder where a file"), std::string::npos);
  // A path that climbs out of the root is reported with a different exception type from links and
  // wrong kinds.
  EXPECT_THROW(SafeFile::Open(data(), "../outside/secret.txt", SafeFile::Access::Read), engine::UnsafePathError);
}

TEST_P(SafeFileTest, APlantedFifoIsRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo((data() / "Lua/fifo.lua").c_str(), 0644), 0);
  // Opening a pipe normally waits for the other end, which nobody opens here, so a blocking open
  // would hang the test. Only some refusal is required, because the failure can differ by access:
  // a non-blocking open for writing already fails when there is no reader.
  for (SafeFile::Access access : {SafeFile::Access::Read, SafeFile::Access::Write, SafeFile::Access::ReadWrite}) {
    SCOPED_TRACE(static_cast<int>(access));
    std::string refusal = Refusal([&] { SafeFile::Open(data(), "Lua/fifo.lua", access); });
    EXPECT_FALSE(refusal.empty());
  }
  EXPECT_NE(Refusal([&] { SafeFile::FileSize(data(), "Lua/fifo.lua"); }).find("not a regular file"), std::string::npos);
}

TEST_P(SafeFileTest, FoldersAreCreatedButNeverThroughALink) {
  // With true as the last argument both missing levels, deep and er, are made in one call.
  engine::FileHandle folder = SafeFile::OpenFolder(data(), "Lua/deep/er", true);
  EXPECT_TRUE(folder);
  EXPECT_TRUE(fs::is_directory(data() / "Lua/deep/er"));
  EXPECT_NE(Refusal([&] { SafeFile::OpenFolder(data(), "Lua/linked/made", true); }).find("symbolic link"),
            std::string::npos);
  // The link must be noticed before the last folder is made, or it would appear outside the root.
  EXPECT_FALSE(fs::exists(outside() / "made"));
  EXPECT_NE(Refusal([&] { SafeFile::OpenFolder(data(), "plain.txt/sub", true); }).find("a file where a folder"),
            std::string::npos);
}

TEST_P(SafeFileTest, TemporaryFileAppearsOnlyOnCommit) {
  {
    SafeTemporaryFile file(data(), "Lua/b.lua", SafeTemporaryFile::Folders::MustExist);  // the destination is a planted link
    file.Write(Bytes("new body"));
    EXPECT_EQ(file.length(), 8u);
    // Until Commit the bytes exist only under the temporary path.
    EXPECT_TRUE(fs::exists(file.temporaryPath()));
    EXPECT_EQ(testsupport::ReadFile(data() / "Lua/a.lua"), "inside");
    file.Commit();
  }
  // The link itself was replaced; what it pointed to is untouched.
  EXPECT_FALSE(fs::is_symlink(data() / "Lua/b.lua"));
  EXPECT_EQ(testsupport::ReadFile(data() / "Lua/b.lua"), "new body");
  EXPECT_EQ(testsupport::ReadFile(outside() / "secret.txt"), "outside");

  // Copied out because the path must be checked after the object is gone. Leaving the block
  // without Commit has to remove the temporary file and leave no destination.
  fs::path abandoned;
  {
    SafeTemporaryFile file(data(), "Lua/c.lua", SafeTemporaryFile::Folders::MustExist);
    file.Write(Bytes("half"));
    abandoned = file.temporaryPath();
  }
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_FALSE(fs::exists(data() / "Lua/c.lua"));
}

TEST_P(SafeFileTest, TemporaryFileRefusesLinkedFoldersAndFoldersInTheWay) {
  // The link is refused by the constructor, before any content is written, even when folder
  // creation is put off until Commit.
  EXPECT_NE(Refusal([&] { SafeTemporaryFile(data(), "Lua/linked/x.lua", SafeTemporaryFile::Folders::CreateOnCommit); }).find("symbolic link"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(outside() / "x.lua"));
  // A folder at the destination is accepted here and refused only by Commit. The object is still
  // alive during the checks below, so Commit itself has to clean up after failing, not the
  // destructor.
  SafeTemporaryFile file(data(), "Lua", SafeTemporaryFile::Folders::MustExist);
  file.Write(Bytes("x"));
  EXPECT_NE(Refusal([&] { file.Commit(); }).find("a folder where a file belongs"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(data() / "Lua"));
  // Nothing is left beside the folder.
  for (const auto& entry : fs::directory_iterator(data())) EXPECT_EQ(entry.path().string().find(".download"), std::string::npos);
}

TEST_P(SafeFileTest, MissingFoldersAreMadeOnlyByCommit) {
  {
    SafeTemporaryFile never(data(), "New/Deep/x.lua", SafeTemporaryFile::Folders::CreateOnCommit);
    never.Write(Bytes("x"));
  }
  EXPECT_FALSE(fs::exists(data() / "New"));
  SafeTemporaryFile file(data(), "New/Deep/x.lua", SafeTemporaryFile::Folders::CreateOnCommit);
  file.Write(Bytes("x"));
  // The content is already written while its folders are still missing, so the temporary file
  // cannot be inside them. Commit then makes New and Deep and puts the file in place.
  EXPECT_FALSE(fs::exists(data() / "New"));
  file.Commit();
  EXPECT_EQ(testsupport::ReadFile(data() / "New/Deep/x.lua"), "x");
  // With MustExist a missing folder is an error at construction, so nothing needs to be written to
  // find out.
  EXPECT_THROW(SafeTemporaryFile(data(), "Gone/x.lua", SafeTemporaryFile::Folders::MustExist), SafeFileError);
}

TEST_P(SafeFileTest, StreamsRemoveAndRename) {
  std::FILE* out = SafeFile::OpenStream(data(), "Lua/s.txt", "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("stream", out);
  std::fclose(out);
  std::FILE* in = SafeFile::OpenStream(data(), "Lua/s.txt", "r");
  // Sixteen bytes hold the six letters and the terminator, so one fgets reads the whole file.
  char text[16] = {};
  ASSERT_NE(std::fgets(text, sizeof text, in), nullptr);
  std::fclose(in);
  EXPECT_STREQ(text, "stream");
  // A mode outside the supported ones is refused by name, not passed on or treated as another
  // mode.
  EXPECT_NE(Refusal([&] { SafeFile::OpenStream(data(), "Lua/s.txt", "x"); }).find("unsupported open mode"),
            std::string::npos);
  SafeFile::Rename(data(), "Lua/s.txt", "Lua/t.txt");
  EXPECT_EQ(testsupport::ReadFile(data() / "Lua/t.txt"), "stream");
  EXPECT_TRUE(SafeFile::Remove(data(), "Lua/t.txt"));
  // Removing a file that is already gone returns false and does not throw.
  EXPECT_FALSE(SafeFile::Remove(data(), "Lua/t.txt"));
  // Removing a planted link removes the link, not what it points to.
  EXPECT_TRUE(SafeFile::Remove(data(), "Lua/b.lua"));
  EXPECT_EQ(testsupport::ReadFile(outside() / "secret.txt"), "outside");
  // Only the last part of the path may be a link for Remove. A link earlier in the path would
  // reach a file outside the root, so it is refused.
  EXPECT_NE(Refusal([&] { SafeFile::Remove(data(), "Lua/linked/secret.txt"); }).find("symbolic link"),
            std::string::npos);
}

// The generated suffix shows which resolver failed, as in
// KernelAndWalk/SafeFileTest.StreamsRemoveAndRename/Walk. GoogleTest allows only letters, digits
// and underscores in it.
INSTANTIATE_TEST_SUITE_P(KernelAndWalk, SafeFileTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Openat2" : "Walk"; });

}  // namespace
