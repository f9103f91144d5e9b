// The database file and its folder: who may read them, and what a statement may change
// on the connection.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include "sql/database_file.h"
#include "sql/sql_service.h"
#include "sql/sql_statement.h"

namespace varu {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

class Scratch {
 public:
  Scratch() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("varu-dbfile-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

unsigned modeOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 01000;  // not there
  return st.st_mode & 0777;
}

/// The process's umask for the life of the object.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

Outcome<Json> run(SqlService& service, void (SqlService::*op)(const Json&, SqlService::Reply, const std::string&),
                  const std::string& sql) {
  std::promise<Outcome<Json>> answer;
  (service.*op)(
      {{"db", "sqlite:varu-pdv.db"}, {"query", sql}, {"values", Json::array()}},
      [&answer](Outcome<Json> outcome) { answer.set_value(std::move(outcome)); }, "main");
  return answer.get_future().get();
}

Outcome<Json> load(SqlService& service) {
  std::promise<Outcome<Json>> answer;
  service.load({{"url", "sqlite:varu-pdv.db"}},
               [&answer](Outcome<Json> outcome) { answer.set_value(std::move(outcome)); });
  return answer.get_future().get();
}

/// The folder and the database files in it (the database written in, so its -wal and -shm exist).
void expectOnlyTheUsers(const fs::path& folder) {
  EXPECT_EQ(modeOf(folder), 0700u);
  for (const char* name : {"varu-pdv.db", "varu-pdv.db-wal", "varu-pdv.db-shm"}) {
    EXPECT_EQ(modeOf(folder / name), 0600u) << name;
  }
}

TEST(DatabaseFile, ANewDatabaseAndTheFilesBesideItAreTheUsersAlone) {
  Scratch scratch;
  Umask umask(022);
  const fs::path folder = scratch.path() / "app.id";
  SqlService service(folder);
  ASSERT_TRUE(load(service).ok());
  ASSERT_TRUE(run(service, &SqlService::execute, "CREATE TABLE t (a INTEGER)").ok());
  ASSERT_TRUE(run(service, &SqlService::execute, "INSERT INTO t VALUES (1)").ok());
  expectOnlyTheUsers(folder);
}

TEST(DatabaseFile, AnOpenFolderAndFilesOfAnOlderRunAreMadePrivate) {
  Scratch scratch;
  Umask umask(022);
  const fs::path folder = scratch.path() / "app.id";
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  {
    // A database left by an older version, readable by everyone, with its write-ahead log.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "varu-pdv.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE t (a); INSERT INTO t VALUES (7);", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
  }
  std::ofstream(folder / "varu-pdv.db-wal").put('\0');
  for (const char* name : {"varu-pdv.db", "varu-pdv.db-wal"}) ::chmod((folder / name).c_str(), 0644);

  SqlService service(folder);
  auto loaded = load(service);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(run(service, &SqlService::select, "SELECT a FROM t").value(), Json::parse(R"([{"a":7}])"));
  expectOnlyTheUsers(folder);
}

TEST(DatabaseFile, AFolderOfAnotherUserOrAFileInItsPlaceIsRefused) {
  Scratch scratch;
  Umask umask(022);
  const fs::path file = scratch.path() / "arquivo";
  std::ofstream(file) << "x";
  const fs::path foreign = scratch.path() / "alheia";
  fs::create_directories(foreign);
  const bool canGiveAway = ::chown(foreign.c_str(), 65534, 65534) == 0;  // only as root
  for (const fs::path& folder : {file, foreign}) {
    if (folder == foreign && !canGiveAway) continue;
    SCOPED_TRACE(folder.string());
    SqlService service(folder);
    auto loaded = load(service);
    ASSERT_FALSE(loaded.ok());
    EXPECT_TRUE(loaded.error().starts_with("não consegui preparar a pasta " + folder.string() + ": "))
        << loaded.error();
    EXPECT_FALSE(fs::exists(folder / "varu-pdv.db"));
  }
  if (canGiveAway) {
    EXPECT_EQ(modeOf(foreign), 0755u);  // left as it was
  }
}

TEST(DatabaseFile, PragmasThatWouldChangeLaterCallsAreRefused) {
  Scratch scratch;
  auto opened = openDatabase(scratch.path() / "p.db");
  ASSERT_TRUE(opened.ok()) << opened.error();
  sqlite3* db = opened.value();
  ASSERT_TRUE(executeStatement(db, "CREATE TABLE t (a INTEGER CHECK (a > 0))", Json::array()).ok());
  for (const std::string sql : {
           "PRAGMA synchronous = OFF",
           "PRAGMA main.synchronous = 0",
           "PRAGMA ignore_check_constraints = ON",
           "PRAGMA query_only = 1",
           "PRAGMA journal_mode = OFF",
           "PRAGMA locking_mode = EXCLUSIVE",
           "PRAGMA busy_timeout = 0",
           "PRAGMA max_page_count = 1",
           "PRAGMA defer_foreign_keys = ON",
           "PRAGMA schema_version = 1",
           "PRAGMA writable_schema = ON",
           "SELECT * FROM pragma_compile_options",
       }) {
    auto r = executeStatement(db, sql, Json::array());
    ASSERT_FALSE(r.ok()) << sql;
    EXPECT_EQ(r.error(), "not authorized") << sql;
  }
  // The connection is as it was opened: checks hold, writes pass, the log stays on.
  EXPECT_EQ(executeStatement(db, "INSERT INTO t VALUES (0)", Json::array()).error(), "CHECK constraint failed: a > 0");
  EXPECT_TRUE(executeStatement(db, "INSERT INTO t VALUES (1)", Json::array()).ok());
  EXPECT_TRUE(fs::exists(scratch.path() / "p.db-wal"));
  // Reading the schema and foreign keys (turned back on before each call) stay open to the page.
  EXPECT_EQ(selectRows(db, "SELECT name FROM pragma_table_info('t')", Json::array()).value(),
            Json::parse(R"([{"name":"a"}])"));
  for (const std::string sql :
       {"PRAGMA table_info(t)", "PRAGMA index_list(t)", "PRAGMA foreign_key_check", "PRAGMA integrity_check",
        "PRAGMA quick_check", "PRAGMA foreign_keys", "PRAGMA foreign_keys = ON"}) {
    EXPECT_TRUE(selectRows(db, sql, Json::array()).ok()) << sql;
  }
  sqlite3_close_v2(db);
}

// The products' name index is a trigram full-text table, which reads a pragma of its own
// while it is written and searched: the confined connection keeps it working.
TEST(DatabaseFile, AFullTextIndexWorksOnTheConfinedConnection) {
  Scratch scratch;
  auto opened = openDatabase(scratch.path() / "f.db");
  ASSERT_TRUE(opened.ok()) << opened.error();
  sqlite3* db = opened.value();
  for (const std::string sql : {
           "CREATE VIRTUAL TABLE names USING fts5(name, tokenize = 'trigram')",
           "INSERT INTO names (name) VALUES ('cafe torrado'), ('bolo de cafe'), ('queijo')",
           "DELETE FROM names WHERE name = 'queijo'",
       }) {
    auto r = executeStatement(db, sql, Json::array());
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error();
  }
  auto found = selectRows(db, "SELECT name FROM names WHERE names MATCH 'caf' ORDER BY name", Json::array());
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(found.value(), Json::parse(R"([{"name":"bolo de cafe"},{"name":"cafe torrado"}])"));
  sqlite3_close_v2(db);
}

}  // namespace
}  // namespace varu
