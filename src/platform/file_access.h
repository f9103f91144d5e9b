#pragma once
// Whole-file reads and writes, and the replace-by-rename that lets another process
// never see a half-written file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/outcome.h"

namespace varu::platform {

/// `dir` and `name` joined with the system's separator (none added when `dir` ends with one).
std::string joinPath(const std::string& dir, const std::string& name);

/// The file's bytes; nothing when the file, or a folder on its path, does not exist.
/// Other failures carry the system's text.
Outcome<std::optional<std::vector<std::uint8_t>>> readWholeFile(const std::string& path);

/// Creates `path`, or replaces its contents, with `data`, flushed to disk.
Outcome<Nothing> writeWholeFile(const std::string& path, const std::string& data);

/// Moves `from` over `to`, replacing a file of that name in one step.
Outcome<Nothing> replaceFile(const std::string& from, const std::string& to);

/// Deletes `path`; a file or folder that does not exist counts as deleted.
Outcome<Nothing> removeFileIfPresent(const std::string& path);

}  // namespace varu::platform
