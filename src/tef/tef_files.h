#pragma once
// The file exchange with the TEF payment-terminal manager: "IntPos.*" files in a folder
// the page names.
#include <optional>
#include <string>

#include "lib/command_registry.h"
#include "lib/outcome.h"

namespace varu::tef {

/// The path of `name` inside `dir` ("~/" at its start being the user's home folder), or
/// the error text when the name (it must begin with "IntPos." and hold no "/", "\" or
/// "..") or the folder (not empty, no NUL, no ".." component) is refused.
Outcome<std::string> tefFilePath(const std::string& dir, const std::string& name);

/// The file's text (each byte read as the ISO-8859-1 character of that code, given as
/// UTF-8); nothing when the file or its folder does not exist. A symbolic link in the
/// file's place is not followed, and a file above 1 MiB is refused unread.
Outcome<std::optional<std::string>> readTefFile(const std::string& dir, const std::string& name);

/// Writes `content` to a new "IntPos.tmp" in `dir` (whatever had that name is removed,
/// never written through), then renames it over the target, so the manager never sees a
/// half-written file. A content above 1 MiB is refused, nothing written.
Outcome<Nothing> writeTefFile(const std::string& dir, const std::string& name, const std::string& content);

/// Deletes the file; one that does not exist counts as deleted.
Outcome<Nothing> removeTefFile(const std::string& dir, const std::string& name);

/// `bytes` read as ISO-8859-1, in UTF-8.
std::string latin1ToUtf8(const std::string& bytes);

/// Adds tef_read, tef_write and tef_remove.
void addTefCommands(CommandRegistry& registry);

}  // namespace varu::tef
