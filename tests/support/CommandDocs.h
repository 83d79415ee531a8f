#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// The commands of one program (qzclient, qzpack) that README.md and docs/*.md
// show in code spans ("`qzpack pack create OUT FILE...`", and in a table row
// the spans after it, "`pack list PACK [--json]`"), each with every --option
// those spans give it. The options of docs/settings.md's table (and
// --settings) belong to the commands that read the settings file.
class CommandDocs {
 public:
  // Command words after the program ("pack create") -> options ("--json").
  using Commands = std::map<std::string, std::set<std::string>>;

  static Commands Of(const std::string& program);
  static std::set<std::string> SettingsOptions();
};

// Runs the built program with the arguments; its exit status (-1 when it did
// not exit normally) and what it wrote.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};
ProgramRun RunBuiltProgram(const std::string& program, const std::vector<std::string>& args);

// Checks every command of the program that the documents show (at least
// minimumCommands of them): its --help names every option they give it, and
// the command accepts each one.
void ExpectDocumentedOptionsAccepted(const std::string& program, std::size_t minimumCommands);

}  // namespace testsupport
