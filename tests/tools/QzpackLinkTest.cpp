// qzpack's format commands run in a program that links no Lua and no libcurl.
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

TEST(QzpackLinkTest, TheFormatProgramLinksNeitherLuaNorLibcurl) {
  const auto libraries = SharedLibrariesOf(testsupport::BinDir() / "qzpack");
  ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
  // Sanitizer builds keep every library on the link line.
  if (libraries.find("libasan") != std::string::npos) GTEST_SKIP() << "sanitizer build";
  EXPECT_EQ(libraries.find("libcurl"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("luajit"), std::string::npos) << libraries;
  // The network helper is where libcurl belongs.
  EXPECT_NE(SharedLibrariesOf(testsupport::BinDir() / "qzpack-net").find("libcurl"), std::string::npos);
}

}  // namespace
