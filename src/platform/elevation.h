#pragma once
// Whether the program runs with the operating system's administrator rights.
namespace varu::platform {

/// True for an elevated (administrator) run.
bool isUserAnAdmin();

}  // namespace varu::platform
