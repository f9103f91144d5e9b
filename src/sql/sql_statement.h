#pragma once
// Running one SQL statement with JSON parameter values on an open connection.
#include <string>

#include <nlohmann/json.hpp>

#include "lib/outcome.h"

struct sqlite3;

namespace varu {

/// Runs one statement to its end -> {rowsAffected, lastInsertId}.
/// Parameters bind by JSON type: integral numbers as 64-bit integers, other
/// numbers as doubles, texts, null, booleans as 0/1. Errors are SQLite's text.
Outcome<nlohmann::json> executeStatement(sqlite3* db, const std::string& sql, const nlohmann::json& values);

/// Runs one statement once for each row of `rows` (a list of value lists), in
/// order, preparing it once -> null. Each row binds as `executeStatement` binds its
/// values. The first failing row stops the run with its error; the rows before it
/// stay applied (the caller's transaction decides their fate).
Outcome<nlohmann::json> executeForEachRow(sqlite3* db, const std::string& sql, const nlohmann::json& rows);

/// The largest reply a query may give, counted as the JSON text it makes.
inline constexpr std::size_t kMaxReplyBytes = 64u << 20;

/// Runs one query -> its rows, each an object keyed by column name or alias.
/// INTEGER arrives as an integer, REAL as a double, TEXT as a string, NULL as null
/// and a BLOB as an array of byte values. A reply that would pass `maxReplyBytes`
/// fails as soon as it does, so a runaway query cannot exhaust the memory.
Outcome<nlohmann::json> selectRows(sqlite3* db, const std::string& sql, const nlohmann::json& values,
                                   std::size_t maxReplyBytes = kMaxReplyBytes);

/// The refusal of a reply above `maxReplyBytes`.
std::string replyTooLarge(std::size_t maxReplyBytes);

/// Rolls back a transaction left open on the connection; nothing when none is.
void rollbackOpenTransaction(sqlite3* db);

/// `text` with every byte sequence that is not valid UTF-8 replaced by U+FFFD, so
/// the reply can always be written as JSON.
std::string validUtf8(std::string_view text);

}  // namespace varu
