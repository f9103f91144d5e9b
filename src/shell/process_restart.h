#pragma once
// Starting the program again as a new process.

#include <string>
#include <vector>

namespace varu {

/// This process's command line, program name first.
std::vector<std::string> ownCommandLine();

/// Starts a new process of this executable with the same command line. False
/// when it could not be started.
bool startNewProcess();

}  // namespace varu
