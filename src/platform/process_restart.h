#pragma once
// Starting the program again as a new process.

#include <string>
#include <vector>

namespace varu::platform {

/// This process's command line, program name first.
std::vector<std::string> ownCommandLine();

/// Starts a new process of `program` (this executable when empty) with this
/// process's arguments. False when it could not be started.
bool startNewProcess(const std::string& program = {});

}  // namespace varu::platform
