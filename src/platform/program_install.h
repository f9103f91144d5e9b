#pragma once
// Putting a new version of the program in place of the installed one.
#include <filesystem>
#include <optional>

#include "lib/outcome.h"

namespace varu::platform {

/// The file of the running program. Read it at start: once the program was
/// replaced, the running process no longer has a name for it.
std::optional<std::filesystem::path> installedProgramPath();

/// A private file (only this user may read or write it) beside the installed
/// program, where the next version is downloaded, verified and installed from.
struct StagedFile {
  int fd = -1;
  std::filesystem::path path;
};

Outcome<StagedFile> createStagedFile(const std::filesystem::path& program);

/// Installs the staged bytes in place of `program` in one step (the installer of
/// this platform, passive: no questions). The staged file is consumed.
Outcome<Nothing> replaceProgram(StagedFile& staged, const std::filesystem::path& program);

/// Removes a staged file that will not be installed.
void discardStaged(StagedFile& staged);

}  // namespace varu::platform
