#pragma once
// The process environment.
#include <optional>
#include <string>

namespace varu::platform {

/// The variable's value; nothing when it is unset (a variable set to "" is present).
std::optional<std::string> getEnv(const char* name);
/// Sets the variable for this process and the processes it starts. False when refused.
bool setEnv(const char* name, const std::string& value);
/// Removes the variable from this process's environment.
void unsetEnv(const char* name);

}  // namespace varu::platform
