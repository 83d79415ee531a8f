#pragma once

#include <string>
#include <vector>

namespace qzpack {

// Runs a command that lives in a helper program beside qzpack (qzpack-net for
// the commands that need the network, qzpack-sprites for the character packs,
// qzpack-render for those that draw through the renderer), so that qzpack
// itself links only the format libraries. Replaces the process: the helper's exit status is
// qzpack's. Throws std::runtime_error when the helper cannot be started.
[[noreturn]] void RunInHelper(const std::string& program, const std::string& command,
                              const std::vector<std::string>& args);

}  // namespace qzpack
