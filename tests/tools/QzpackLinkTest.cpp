// qzpack's format commands run in a program that links no Lua, no libcurl and
// no GL; the commands that need more run in helper programs.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "support/TestSupport.h"

namespace {

// The shared libraries the dynamic loader brings for a program, as ldd lists them.
std::string SharedLibrariesOf(const std::filesystem::path& program) {
  std::string command = "ldd '" + program.string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string text;
  char buffer[4096];
  while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, count);
  return text;
}

TEST(QzpackLinkTest, TheFormatProgramLinksNeitherLuaNorLibcurlNorGL) {
  const auto libraries = SharedLibrariesOf(testsupport::BinDir() / "qzpack");
  ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
  // Sanitizer builds keep every library on the link line.
  if (libraries.find("libasan") != std::string::npos) GTEST_SKIP() << "sanitizer build";
  EXPECT_EQ(libraries.find("libcurl"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("luajit"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libGLES"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libEGL"), std::string::npos) << libraries;
  // The helpers are where libcurl and GL belong.
  EXPECT_NE(SharedLibrariesOf(testsupport::BinDir() / "qzpack-net").find("libcurl"), std::string::npos);
  const auto render = SharedLibrariesOf(testsupport::BinDir() / "qzpack-render");
  EXPECT_NE(render.find("libEGL"), std::string::npos) << render;
  EXPECT_EQ(render.find("luajit"), std::string::npos) << render;
}

}  // namespace
