#pragma once

#include <string>
#include <vector>

// The qzpack commands, one file each. A command gets the arguments after its
// name and returns the exit status; it throws engine::UsageError for a usage
// error and any other exception for a failure (the program prints either as
// one line). The table of commands is in main.cpp.
namespace qzpack {

int Lz4Command(const std::vector<std::string>& args);
int PackCommand(const std::vector<std::string>& args);
int BundleCommand(const std::vector<std::string>& args);
int PublishCommand(const std::vector<std::string>& args);
// Built into qzpack-net, the helper for the commands that need the network.
int UploadCommand(const std::vector<std::string>& args);

}  // namespace qzpack
