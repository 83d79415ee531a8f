// Every command of qzpack that README.md and docs/*.md show has a --help, and
// every --option they name for it is in that help and accepted by the command.
#include <gtest/gtest.h>

#include "support/CommandDocs.h"

namespace {

TEST(CommandDocsTest, EveryDocumentedOptionIsInTheHelpAndAccepted) {
  testsupport::ExpectDocumentedOptionsAccepted("qzpack", 6);
}

}  // namespace
