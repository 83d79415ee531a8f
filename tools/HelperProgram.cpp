/*
 * Replaces the running process with a helper program from the same folder, passing on the command
 * and its arguments.
 */
#include "HelperProgram.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace qzpack {

void RunInHelper(const std::string& program, const std::string& command, const std::vector<std::string>& args) {
  std::error_code error;
  // This Linux link names the running binary, whatever the current folder or PATH.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find the folder of qzpack to start " + program + ": " + error.message());
  const std::string helper = (self.parent_path() / program).string();

  std::vector<std::string> argv{program, command};
  argv.insert(argv.end(), args.begin(), args.end());
  // These point into argv's strings, so argv must stay unchanged until execv.
  std::vector<char*> pointers;
  for (auto& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  ::execv(helper.c_str(), pointers.data());
  // A successful execv does not return.
  throw std::runtime_error("cannot run " + helper + " for '" + command + "': " + std::strerror(errno));
}

}  // namespace qzpack
