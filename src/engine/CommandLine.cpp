/*
 * Parses command arguments and dispatches programs made of named commands. Registrations fill a
 * table per program through CommandTable::Of and Add before Main runs. Main picks the command by
 * its first argument and runs it under RunGuarded, which turns exceptions into exit statuses. A
 * command can build an ArgParser from the arguments it receives; its UsageErrors then end as
 * status 2.
 */
#include "engine/CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace engine {
namespace {

bool Contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

ArgParser::ArgParser(std::vector<std::string> args, std::vector<std::string> valueOptions,
                     std::vector<std::string> flagOptions, std::vector<std::string> repeatedOptions) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      positional_.insert(positional_.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    // Short forms such as "-" and "-o" are positional, not options.
    if (arg.size() < 3 || arg.rfind("--", 0) != 0) {
      positional_.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2);
    std::optional<std::string> inlineValue;
    // Splits at the first '=' only: "--set=a=b" gives the name "set" and the value "a=b".
    if (auto eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    bool takesValue = Contains(valueOptions, name) || Contains(repeatedOptions, name);
    if (Contains(flagOptions, name)) {
      if (inlineValue) throw UsageError("option --" + name + " takes no value");
      // A flag is stored as an empty string, so Has finds it; repeating one is allowed.
      values_[name].push_back("");
    } else if (takesValue) {
      std::string value;
      if (inlineValue) {
        value = *inlineValue;
      } else {
        if (i + 1 >= args.size()) throw UsageError("option --" + name + " needs a value");
        // The next argument is taken as it stands, even if it starts with "--", and the increment
        // keeps the loop from reading it again.
        value = args[++i];
      }
      if (!Contains(repeatedOptions, name) && values_.count(name))
        throw UsageError("option --" + name + " given twice");
      values_[name].push_back(value);
    } else {
      throw UsageError("unknown option --" + name);
    }
  }
}

bool ArgParser::Has(const std::string& name) const { return values_.count(name) != 0; }

std::optional<std::string> ArgParser::Value(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::string ArgParser::ValueOr(const std::string& name, const std::string& fallback) const {
  return Value(name).value_or(fallback);
}

const std::vector<std::string>& ArgParser::Values(const std::string& name) const {
  // Static, so the reference returned for an absent option stays valid.
  static const std::vector<std::string> none;
  auto it = values_.find(name);
  return it == values_.end() ? none : it->second;
}

void ArgParser::ExpectPositional(std::size_t min, std::size_t max, const std::string& usage) const {
  if (positional_.size() < min || positional_.size() > max) throw UsageError("usage: " + usage);
}

CommandTable& CommandTable::Of(const std::string& program) {
  // Created on first use, so static Registrations in other files work in whatever order they are
  // initialized. Map entries do not move, so returned references stay valid as programs are added.
  static std::map<std::string, CommandTable> tables;
  auto& table = tables[program];
  table.program_ = program;
  return table;
}

void CommandTable::Add(Command command) {
  std::string name = command.name;
  // A second command with the same name replaces the first.
  commands_.insert_or_assign(name, std::move(command));
}

int RunGuarded(const std::string& program, const std::function<int()>& body) {
  try {
    return body();
  } catch (const UsageError& e) {
    std::cerr << program << ": " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << program << ": " << e.what() << "\n";
    return 1;
  }
}

int CommandTable::Main(int argc, char** argv, const std::string& about) const {
  // Skips the program name, so argc must be at least 1.
  std::vector<std::string> args(argv + 1, argv + argc);
  auto printHelp = [&](std::ostream& out) {
    out << about << "\n\nUsage: " << program_ << " COMMAND [ARGS...]\n\nCommands:\n";
    for (const auto& [name, command] : commands_) {
      // Pads names to ten columns: "serve" gets five spaces, and a name of ten or more characters
      // gets one.
      out << "  " << name << std::string(name.size() < 10 ? 10 - name.size() : 1, ' ') << command.summary << "\n";
    }
    out << "\nRun '" << program_ << " COMMAND --help' for the options of a command.\n";
  };
  if (args.empty()) {
    // A missing command is an error, so the help goes to stderr; requested help goes to stdout
    // with status 0.
    printHelp(std::cerr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    printHelp(std::cout);
    return 0;
  }
  auto it = commands_.find(args[0]);
  if (it == commands_.end()) {
    std::cerr << program_ << ": unknown command '" << args[0] << "' (see " << program_ << " --help)\n";
    return 2;
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  return RunGuarded(program_, [&] { return it->second.run(rest); });
}

}  // namespace engine
