// The names CTest gives this build's tests are readable and stable, so that
// `ctest -R` can pick them: parameterised cases are named by their suite's
// name generator, never by the printed bytes of their parameter.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "support/TestSupport.h"

namespace {

TEST(TestNamesTest, EveryCTestNameIsMadeOfWordsOnly) {
  const std::string command = "ctest -N --test-dir '" + testsupport::BinDir().parent_path().string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  std::string listing;
  char buffer[4096];
  while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe.get())) listing.append(buffer, count);

  const std::regex entry(R"(^\s*Test\s+#\d+: (.*)$)");
  const std::regex readable(R"([A-Za-z0-9_]+(/[A-Za-z0-9_]+)?\.[A-Za-z0-9_]+(/[A-Za-z0-9_]+)?)");
  std::istringstream lines(listing);
  int names = 0;
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, entry)) continue;
    ++names;
    EXPECT_TRUE(std::regex_match(match[1].str(), readable)) << match[1].str();
  }
  EXPECT_GT(names, 100) << listing.substr(0, 2000);
}

}  // namespace
