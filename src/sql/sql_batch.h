#pragma once
// A list of statements run as one transaction on one connection, in one call.
#include <nlohmann/json.hpp>

#include "lib/outcome.h"

struct sqlite3;

namespace varu {

/// Checks the shape of a batch's statement list: [{query: text, values?: list|null}, ...],
/// where an entry may hold `rows` (a list of value lists) instead of `values`: its
/// statement runs once per row, prepared once.
/// Answers the failure text for the first entry that is not one, before anything runs.
Outcome<nlohmann::json> checkBatchStatements(const nlohmann::json& statements);

/// "BEGIN IMMEDIATE", each statement in order (an entry with `rows` once per row), "COMMIT" -> null.
/// A failing BEGIN is answered as it is and nothing else runs. After the first
/// failing statement (or COMMIT) the transaction is rolled back, a failure of the
/// ROLLBACK itself is ignored, and the statement's error is answered unchanged.
Outcome<nlohmann::json> runStatementBatch(sqlite3* db, const nlohmann::json& statements);

}  // namespace varu
