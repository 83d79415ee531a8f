#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

// A usage error: the program prints it and exits with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Splits a command's arguments into options and positional arguments.
// Options are "--name value", "--name=value" or flags; "-" alone and
// everything after "--" are positional.
class ArgParser {
 public:
  ArgParser(std::vector<std::string> args, std::vector<std::string> valueOptions,
            std::vector<std::string> flagOptions, std::vector<std::string> repeatedOptions = {});

  bool Has(const std::string& name) const;
  std::optional<std::string> Value(const std::string& name) const;
  std::string ValueOr(const std::string& name, const std::string& fallback) const;
  const std::vector<std::string>& Values(const std::string& name) const;  // repeated options
  const std::vector<std::string>& Positional() const { return positional_; }
  // Throws UsageError unless the number of positional arguments is within bounds.
  void ExpectPositional(std::size_t min, std::size_t max, const std::string& usage) const;

 private:
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positional_;
};

// Programs are a table of commands; each command registers itself from its own
// file with a static Registration, so adding a command touches no other file.
struct Command {
  std::string name;      // "serve", "lz4", ...
  std::string summary;   // one line for the program's --help
  std::function<int(const std::vector<std::string>& args)> run;  // args after the name
};

class CommandTable {
 public:
  static CommandTable& Of(const std::string& program);
  void Add(Command command);
  // Dispatches argv: --help, an unknown command (status 2), UsageError (status 2),
  // any other exception (one line on stderr, status 1).
  int Main(int argc, char** argv, const std::string& about) const;

  struct Registration {
    Registration(const std::string& program, Command command) { Of(program).Add(std::move(command)); }
  };

 private:
  std::string program_;
  std::map<std::string, Command> commands_;
};

// Runs a command body with the program's error conventions; used by nested
// sub-commands too.
int RunGuarded(const std::string& program, const std::function<int()>& body);

}  // namespace engine
