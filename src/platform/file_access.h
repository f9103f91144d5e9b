#pragma once
// Whole-file reads and writes, and the replace-by-rename that lets another process
// never see a half-written file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/outcome.h"

namespace varu::platform {

/// `dir` and `name` joined with the system's separator (none added when `dir` ends with one).
std::string joinPath(const std::string& dir, const std::string& name);

/// The bytes of the regular file `path`; nothing when the file, or a folder on its path,
/// does not exist. A symbolic link in the file's place is not followed, and a file above
/// `maxBytes` is refused before any of it is read. Failures carry the system's text.
Outcome<std::optional<std::vector<std::uint8_t>>> readWholeFile(const std::string& path, std::uint64_t maxBytes);

/// Makes `path` a new file holding `data`, flushed to disk. Whatever had that name (a file
/// left behind, a symbolic link planted there) is removed first, never written through,
/// and the file is created only if nothing took the name again meanwhile.
Outcome<Nothing> writeNewFile(const std::string& path, const std::string& data);

/// Moves `from` over `to`, replacing a file of that name in one step.
Outcome<Nothing> replaceFile(const std::string& from, const std::string& to);

/// Creates the folder `folder` (its parent must exist) with owner-only access. A folder
/// already there must belong to this user, and loses any access of other users; one of
/// another user, or a file in its place, is refused. Failures carry the system's text.
Outcome<Nothing> makePrivateFolder(const std::filesystem::path& folder);

/// Takes group and other users' access away from the file `path`; a file that does not
/// exist is no error. Failures carry the system's text.
Outcome<Nothing> restrictToOwner(const std::filesystem::path& path);

/// Writes all of `data` to the open file `fd` at its position. Failures carry the
/// system's text.
Outcome<Nothing> writeAllTo(int fd, const char* data, std::size_t size);

/// Reads the open file `fd` from its start, handing each piece to `take` until the
/// end or until `take` answers false. Answers whether it reached the end; failures
/// carry the system's text.
Outcome<bool> readAllFrom(int fd, const std::function<bool(const std::uint8_t*, std::size_t)>& take);

/// The size of the open file `fd`; nothing when the system does not tell.
std::optional<std::uint64_t> openFileSize(int fd);

/// Deletes `path`; a file or folder that does not exist counts as deleted.
Outcome<Nothing> removeFileIfPresent(const std::string& path);

}  // namespace varu::platform
