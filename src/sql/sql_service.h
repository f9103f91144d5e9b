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
  /// {db, query, values} -> {rowsAffected, lastInsertId}
  void execute(const nlohmann::json& args, Reply done);
  /// {db, query, values} -> [ {column: value, ...}, ... ]
  void select(const nlohmann::json& args, Reply done);
  /// {db, statements: [{query, values}, ...]} -> null: the list as one transaction
  /// (BEGIN IMMEDIATE, each statement, COMMIT; ROLLBACK and the first error on a failure).
  void batch(const nlohmann::json& args, Reply done);
  /// {db?} -> true; closes one database, or all without `db`.
  void close(const nlohmann::json& args, Reply done);
  /// A page was (re)loaded: any transaction a previous page left open is rolled
  /// back before the next call runs. Call it only for the window whose page uses
  /// the databases (`main`): a reload of another window would cut a live batch.
  void pageReloaded();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace varu
