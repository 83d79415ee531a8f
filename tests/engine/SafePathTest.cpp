/*
 * A table puts each name through both IsSafeRelative and Join and expects one verdict from the
 * two, so the check and the joining cannot drift apart. Accepted names must stay below the root,
 * while refused ones must throw UnsafePathError with the name in it. Two smaller tests pin the
 * joined path and the wording of the error.
 */
#include "engine/SafePath.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::SafePath;

struct NameCase {
  std::string name;
  bool safe;
};

class SafePathNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafePathNames, IsSafeRelativeAndJoinAgree) {
  const auto& c = GetParam();
  EXPECT_EQ(SafePath::IsSafeRelative(c.name), c.safe) << c.name;
  if (c.safe) {
    auto joined = SafePath::Join("/root/data", c.name);
    // Compares path elements without touching the disk, so the root need not exist. An escape to
    // /root/b would give "../b", whose first element is "..".
    auto relative = joined.lexically_relative("/root/data");
    EXPECT_FALSE(relative.empty()) << joined;
    EXPECT_NE(relative.begin()->string(), "..") << joined;
  } else {
    try {
      SafePath::Join("/root/data", c.name);
      FAIL() << "accepted " << c.name;
    } catch (const engine::UnsafePathError& failure) {
      EXPECT_EQ(failure.name(), c.name);
      EXPECT_NE(std::string(failure.what()).find("refused unsafe name"), std::string::npos);
    }
  }
}

// One letter before a colon is refused as a drive, yet "ab:c" passes. The NUL case needs its
// explicit length, or the string would end at "a" and be safe.
INSTANTIATE_TEST_SUITE_P(
    Table, SafePathNames,
    ::testing::Values(NameCase{"Lua/Logic/Game.lua", true}, NameCase{"a.txt", true}, NameCase{"./a/b", true},
                      NameCase{"a//b", true}, NameCase{"dir/", true}, NameCase{"a..b/c..", true},
                      NameCase{"...", true}, NameCase{"ab:c", true},
                      NameCase{"", false}, NameCase{".", false}, NameCase{"./", false}, NameCase{"/etc/passwd", false},
                      NameCase{"..", false}, NameCase{"../a", false}, NameCase{"a/../../b", false},
                      NameCase{"a/..", false}, NameCase{"a\\..\\b", false}, NameCase{"a\\b", false},
                      NameCase{"C:/Windows", false}, NameCase{"c:x", false},
                      NameCase{std::string("a\0b", 3), false}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return testsupport::CaseName(std::to_string(info.index) + " " + info.param.name); });

TEST(SafePath, JoinKeepsTheNameBelowTheRoot) {
  EXPECT_EQ(SafePath::Join("/data", "Lua/Logic/Game.lua"), std::filesystem::path("/data/Lua/Logic/Game.lua"));
  EXPECT_EQ(SafePath::Join("/data", "./a//b"), std::filesystem::path("/data/a/b"));
}

TEST(SafePath, ErrorMessageShowsNulVisibly) {
  try {
    SafePath::Join("/data", std::string("a\0b", 3));
    FAIL();
  } catch (const engine::UnsafePathError& failure) {
    // The search is for a backslash and a 0; a raw NUL would cut what() short.
    EXPECT_NE(std::string(failure.what()).find("a\\0b"), std::string::npos) << failure.what();
  }
}

}  // namespace
