/*
 * Checks what a FileSink leaves at its destination when it is committed and when it is destroyed
 * without a commit. By default it leaves the old file alone until Commit, while InPlace gives up
 * the old content at once and removes the file if no commit follows.
 */
#include "compression/ByteSink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/TestSupport.h"

namespace qz::testing {
namespace {

namespace fs = std::filesystem;

// The span only points into text. Passing a temporary string is fine as long as the span is used
// within the same full expression, as in the Write call below.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Writes "new" over a file that holds "old", then commits or lets go.
struct Case {
  const char* name;
  std::function<FileSink(const fs::path&)> open;
  bool commit;
  const char* expected;  // what the destination holds afterwards; null: it is gone
};

TEST(FileSink, ReplacesTheDestinationOnlyAsEachModePromises) {
  const Case cases[] = {
      {"temporary, committed", [](const fs::path& p) { return FileSink(p); }, true, "new"},
      {"temporary, abandoned: the old file stays", [](const fs::path& p) { return FileSink(p); }, false, "old"},
      {"in place, committed", [](const fs::path& p) { return FileSink::InPlace(p); }, true, "new"},
      {"in place, abandoned: the partial file goes", [](const fs::path& p) { return FileSink::InPlace(p); }, false,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    fs::path destination = dir.path() / "picture.jmg";
    testsupport::WriteFile(destination, "old");
    {
      // The scope ends the sink's life before the checks, because an abandoned sink cleans up in
      // its destructor.
      FileSink sink = c.open(destination);
      sink.Write(Bytes("new"));
      EXPECT_EQ(sink.length(), 3u);
      if (c.commit) sink.Commit();
    }
    if (c.expected) {
      EXPECT_EQ(testsupport::ReadFile(destination), c.expected);
    } else {
      EXPECT_FALSE(fs::exists(destination));
    }
    // Holds for all four rows, whether or not the mode uses a temporary file.
    EXPECT_FALSE(fs::exists(FileSink::TemporaryPathFor(destination)));
  }
}

TEST(FileSink, InPlaceInAFolderThatDoesNotExistFailsNamingTheFile) {
  testsupport::TempDir dir;
  fs::path destination = dir.path() / "missing" / "picture.jmg";
  try {
    // Opening already fails, before anything is written. The message must contain the full path so
    // that a log entry tells which file was meant.
    FileSink::InPlace(destination);
    FAIL() << "no failure";
  } catch (const std::exception& failure) {
    EXPECT_NE(std::string(failure.what()).find(destination.string()), std::string::npos) << failure.what();
  }
}

}  // namespace
}  // namespace qz::testing
