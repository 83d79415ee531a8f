// Every command of qzclient that README.md and docs/*.md show has a --help, and
// every --option they name for it is in that help and accepted by the command
// (given before the help's end, an unknown option would be a usage error).
#include <gtest/gtest.h>

#include "support/CommandDocs.h"

namespace {

TEST(CommandDocsTest, EveryDocumentedOptionIsInTheHelpAndAccepted) {
  const auto commands = testsupport::CommandDocs::Of("qzclient");
  ASSERT_GE(commands.size(), 3u) << "the documents name the commands of qzclient";
  for (const auto& [command, options] : commands) {
    SCOPED_TRACE("qzclient " + command);
    std::vector<std::string> words;
    for (std::size_t start = 0; start <= command.size();) {
      std::size_t end = std::min(command.find(' ', start), command.size());
      words.push_back(command.substr(start, end - start));
      start = end + 1;
    }
    std::vector<std::string> help = words;
    help.push_back("--help");
    const auto run = testsupport::RunBuiltProgram("qzclient", help);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& option : options) {
      SCOPED_TRACE(option);
      EXPECT_NE(run.out.find(option), std::string::npos) << "not in the help:\n" << run.out;
      std::vector<std::string> given = help;
      given.insert(given.end(), {option, "x"});
      const auto accepted = testsupport::RunBuiltProgram("qzclient", given);
      EXPECT_EQ(accepted.status, 0) << accepted.err;
    }
  }
}

}  // namespace
