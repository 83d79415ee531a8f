/*
 * Compares the command lines shown in the Markdown documents with what the built programs accept.
 * Code spans are split into words and gathered into a map from command to its options, to which
 * the options listed in settings.md are added for the commands that read settings.
 * ExpectDocumentedOptionsAccepted then runs each command with --help and once more per option. The
 * documents' layout is therefore input here: changing how tables are written can change what is
 * checked.
 */
#include <gtest/gtest.h>

#include "support/CommandDocs.h"

#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "support/TestSupport.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// Returns the text between backticks. Markdown tables write a pipe inside a cell as \|, so it is
// turned back into | before the words are examined.
std::vector<std::string> CodeSpans(const std::string& line) {
  std::vector<std::string> spans;
  static const std::regex span("`([^`]+)`");
  for (auto it = std::sregex_iterator(line.begin(), line.end(), span); it != std::sregex_iterator(); ++it) {
    spans.push_back(std::regex_replace((*it)[1].str(), std::regex(R"(\\\|)"), "|"));
  }
  return spans;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A command word is lower case letters only: "pack", "create"; "OUT", "[--json]"
// and "compress|decompress" end the command.
bool IsCommandWord(const std::string& word) {
  // Hyphens are allowed inside a word but not in front, so an option such as --json ends the
  // command.
  for (unsigned char c : word)
    if (!std::islower(c) && c != '-') return false;
  return !word.empty() && word[0] != '-';
}

// Splits a span into command and options: "qzpack pack create OUT [--json]" with first = 1 gives
// "pack create" and --json. A span without a command word, such as a lone option, adds nothing.
void AddSpan(const std::string& program, const std::vector<std::string>& words, std::size_t first,
             CommandDocs::Commands& commands) {
  std::string command;
  std::size_t i = first;
  for (; i < words.size() && IsCommandWord(words[i]); ++i) command += (command.empty() ? "" : " ") + words[i];
  if (command.empty()) return;
  // Creates the entry even when no option follows, so the command's --help is still tested.
  auto& options = commands[command];
  // Searched for within a word, so brackets are skipped and "[--a|--b]" yields both options.
  static const std::regex option("--[a-z][a-z0-9-]*");
  for (; i < words.size(); ++i)
    for (auto it = std::sregex_iterator(words[i].begin(), words[i].end(), option); it != std::sregex_iterator(); ++it)
      options.insert(it->str());
  (void)program;
}

// Takes README.md and the .md files directly in docs, without subfolders. Their order does not
// matter because the results are merged.
std::vector<fs::path> DocumentFiles() {
  std::vector<fs::path> files{SourceDir() / "README.md"};
  for (const auto& entry : fs::directory_iterator(SourceDir() / "docs"))
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  return files;
}

}  // namespace

CommandDocs::Commands CommandDocs::Of(const std::string& program) {
  Commands commands;
  for (const auto& file : DocumentFiles()) {
    std::istringstream lines(ReadFile(file));
    for (std::string line; std::getline(lines, line);) {
      bool rowOfProgram = false;
      for (const auto& span : CodeSpans(line)) {
        const auto words = Words(span);
        if (!words.empty() && words[0] == program) {
          AddSpan(program, words, 1, commands);
          // True when the line is a table row whose first cell starts with the program. Later
          // spans of that row may then leave the program's name out, and one that starts with a
          // lower case word counts as a command.
          rowOfProgram = line.rfind("| `" + program + " ", 0) == 0;
        } else if (rowOfProgram) {
          AddSpan(program, words, 0, commands);  // "`pack list PACK [--json]`" after "`qzpack pack create ...`"
        }
      }
    }
  }
  const std::set<std::string> settings = SettingsOptions();
  // These two commands take the settings options as well. For qzpack the name "qzpack upload" is
  // cut to "upload", and the entry is created if the documents did not name it.
  for (const char* reader : {"qzclient run", "qzpack upload"}) {
    const std::string name = reader;
    if (name.rfind(program + " ", 0) == 0) commands[name.substr(program.size() + 1)].insert(settings.begin(), settings.end());
  }
  return commands;
}

// Collects the second code span of each settings row when it starts with --; --settings itself is
// always included.
std::set<std::string> CommandDocs::SettingsOptions() {
  std::set<std::string> options{"--settings"};
  std::istringstream lines(ReadFile(SourceDir() / "docs" / "settings.md"));
  for (std::string line; std::getline(lines, line);) {
    // | `key` | `--option` | default | meaning |
    const auto spans = CodeSpans(line);
    if (line.rfind("| `", 0) == 0 && spans.size() >= 2 && spans[1].rfind("--", 0) == 0) options.insert(spans[1]);
  }
  return options;
}

ProgramRun RunBuiltProgram(const std::string& program, const std::vector<std::string>& args) {
  TempDir dir;
  // The single quotes stop the shell from splitting or expanding arguments, so an argument must
  // not contain a single quote itself. Input comes from /dev/null, so the program cannot wait for
  // a terminal.
  std::string command = "'" + (BinDir() / program).string() + "'";
  for (const auto& arg : args) command += " '" + arg + "'";
  command += " </dev/null >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
  const int status = std::system(command.c_str());
  ProgramRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(dir / "out");
  run.err = ReadFile(dir / "err");
  return run;
}


// Every command of the program that README.md and docs/*.md show has a
// --help, and every --option they name for it is in that help and accepted by
// the command (given before the help's end, an unknown option would be a usage
// error). Runs the built program; reports through GoogleTest.
void ExpectDocumentedOptionsAccepted(const std::string& program, std::size_t minimumCommands) {
  const auto commands = testsupport::CommandDocs::Of(program);
  // Without a minimum, a scan that found no commands would let the test pass without running
  // anything.
  ASSERT_GE(commands.size(), minimumCommands) << "the documents name the commands of " << program;
  for (const auto& [command, options] : commands) {
    SCOPED_TRACE(program + " " + command);
    std::vector<std::string> words;
    // Splits at single spaces. At the last word end is the full length, so start becomes length +
    // 1 and the loop stops.
    for (std::size_t start = 0; start <= command.size();) {
      std::size_t end = std::min(command.find(' ', start), command.size());
      words.push_back(command.substr(start, end - start));
      start = end + 1;
    }
    std::vector<std::string> help = words;
    help.push_back("--help");
    const auto run = testsupport::RunBuiltProgram(program, help);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& option : options) {
      SCOPED_TRACE(option);
      EXPECT_NE(run.out.find(option), std::string::npos) << "not in the help:\n" << run.out;
      std::vector<std::string> given = help;
      // --help stays in front, so the command prints its help instead of doing its work. The x
      // serves as the value for options that need one.
      given.insert(given.end(), {option, "x"});
      const auto accepted = testsupport::RunBuiltProgram(program, given);
      EXPECT_EQ(accepted.status, 0) << accepted.err;
    }
  }
}

}  // namespace testsupport
