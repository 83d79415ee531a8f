#pragma once

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/CommandLine.h"

namespace qzpack {

// One action of a command whose first argument names it ("qzpack picpack
// list PACK"): run gets the arguments after the action.
struct Action {
  std::string name;
  std::function<int(const std::vector<std::string>& rest)> run;
};

// Runs such a command: nothing given is a usage error, --help anywhere (or -h
// first) prints the usage, and an action not listed is a usage error naming it.
inline int RunAction(const std::string& command, const std::string& usage, const std::vector<std::string>& rawArgs,
                     const std::vector<Action>& actions) {
  if (rawArgs.empty()) throw engine::UsageError(usage);
  if (std::find(rawArgs.begin(), rawArgs.end(), "--help") != rawArgs.end() || rawArgs.front() == "-h") {
    std::cout << usage << "\n";
    return 0;
  }
  const std::string& name = rawArgs.front();
  const std::vector<std::string> rest(rawArgs.begin() + 1, rawArgs.end());
  for (const Action& action : actions)
    if (action.name == name) return action.run(rest);
  throw engine::UsageError("unknown " + command + " action '" + name + "'\n" + usage);
}

}  // namespace qzpack
