#pragma once

#include <string>
#include <vector>

#include "engine/CommandLine.h"

namespace qzpack {

// Checks a command's positional arguments against their names ("IN", "OUT",
// "FILE..." for one or more); throws engine::UsageError naming, in one line,
// the first one that is missing or the first one too many. The program adds
// "Try 'qzpack COMMAND --help'." after it.
inline void ExpectArguments(const engine::ArgParser& args, const std::string& what,
                            const std::vector<std::string>& names) {
  const auto& given = args.Positional();
  const bool lastRepeats = !names.empty() && names.back().size() > 3 &&
                           names.back().compare(names.back().size() - 3, 3, "...") == 0;
  for (std::size_t i = given.size(); i < names.size(); ++i) {
    std::string name = names[i];
    if (lastRepeats && i + 1 == names.size()) name.resize(name.size() - 3);
    throw engine::UsageError(what + ": " + name + " is missing");
  }
  if (!lastRepeats && given.size() > names.size())
    throw engine::UsageError(what + ": unexpected argument '" + given[names.size()] + "'");
}

// The command with its usage errors followed by the line
// "Try 'qzpack NAME --help'.".
inline engine::Command WithHelpHint(engine::Command command) {
  command.run = [run = command.run, name = command.name](const std::vector<std::string>& args) {
    try {
      return run(args);
    } catch (const engine::UsageError& failure) {
      throw engine::UsageError(std::string(failure.what()) + "\nTry 'qzpack " + name + " --help'.");
    }
  };
  return command;
}

}  // namespace qzpack
