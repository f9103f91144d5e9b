#pragma once
// Where a database named by the page lives, and opening it.
#include <filesystem>
#include <string>

#include "lib/outcome.h"

struct sqlite3;

namespace varu {

/// "sqlite:<file name>" -> the file name. Only a bare file name is accepted: no
/// folder part, no drive or stream (":"), not "." or "..".
Outcome<std::string> databaseFileName(const std::string& url);

/// Creates `folder` (and its parents) when missing; the folder itself gets
/// owner-only access (0700). An existing folder of this user loses any access of
/// other users; one of another user is refused.
Outcome<Nothing> ensurePrivateFolder(const std::filesystem::path& folder);

/// Opens (creating when missing) the database file, owner-only like the files SQLite
/// keeps beside it (an older file that others could read loses that access), turns foreign keys on, sets a
/// busy timeout, confines the connection (`confineConnection`), checks that the
/// file is a database and puts it in WAL mode (readers then run beside a writer;
/// where the file system refuses WAL the file keeps its journal mode). Answers SQLite's text on failure, with nothing
/// left open.
Outcome<sqlite3*> openDatabase(const std::filesystem::path& file);

/// Opens a second, read-only connection to a database file `openDatabase` already
/// opened: it reads the last committed state (in WAL mode, while the writer writes)
/// and refuses to write. Confined like the writer.
Outcome<sqlite3*> openReader(const std::filesystem::path& file);

/// Keeps what the page runs inside its one database file and its connection as opened:
/// no ATTACH or DETACH (so no VACUUM INTO either, which attaches its target), no
/// attached databases at all, no PRAGMA but foreign_keys and those that only read the
/// schema or check the file, and SQLite's defensive mode against a corrupting schema edit.
void confineConnection(sqlite3* db);

/// Turns foreign key enforcement back on when a previous call turned it off. Run before
/// each call; inside a transaction the setting cannot change, and stays as it was at BEGIN.
void keepForeignKeysOn(sqlite3* db);

/// How long a statement waits for another connection's lock before it fails.
inline constexpr int kBusyTimeoutMs = 5000;

}  // namespace varu
