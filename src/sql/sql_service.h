#pragma once
// The page's SQL service: SQLite databases kept in the per-user configuration
// folder, each served by one connection on one worker thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/outcome.h"

namespace varu {

class SqlService {
 public:
  /// Called on the database's worker thread (or at once, on the calling thread,
  /// for a malformed call); the caller moves it to the main loop.
  using Reply = std::function<void(Outcome<nlohmann::json>)>;

  explicit SqlService(std::filesystem::path folder);
  ~SqlService();
  SqlService(const SqlService&) = delete;
  SqlService& operator=(const SqlService&) = delete;

  /// {url:"sqlite:<file name>"} -> the url text. Opens (once) and keeps the connection.
  void load(const nlohmann::json& args, Reply done);
  /// {db, query, values} -> {rowsAffected, lastInsertId}. `caller` names the page that
  /// calls (its window's label): a transaction it opens is its own, and the calls of other
  /// callers wait until it ends.
  void execute(const nlohmann::json& args, Reply done, const std::string& caller);
  /// {db, query, values} -> [ {column: value, ...}, ... ]; waits like `execute`.
  /// With `snapshot: true` it waits for nothing: it runs on the database's read-only
  /// connection and sees the last committed state (a write statement fails there).
  void select(const nlohmann::json& args, Reply done, const std::string& caller);
  /// {db, statements: [{query, values}, ...]} -> null: the list as one transaction
  /// (BEGIN IMMEDIATE, each statement, COMMIT; ROLLBACK and the first error on a failure);
  /// waits like `execute`. The statements are checked, run and let go on the worker.
  void batch(nlohmann::json args, Reply done, const std::string& caller);
  /// {db?} -> true; closes one database, or all without `db`.
  void close(const nlohmann::json& args, Reply done);
  /// The caller's page went away (reloaded or its window closed): the transaction it
  /// left open is rolled back before its next page's first call, and its calls still
  /// waiting are cancelled. Other callers' transactions are not touched.
  void pageGone(const std::string& caller);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace varu
