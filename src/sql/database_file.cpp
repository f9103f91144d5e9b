#include "sql/database_file.h"

#include "platform/file_access.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace varu {
namespace {

constexpr std::string_view kScheme = "sqlite:";

bool isBareFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

Outcome<Nothing> makeFolder(const std::filesystem::path& folder) {
  auto made = platform::makePrivateFolder(folder);
  if (!made.ok())
    return Outcome<Nothing>::failure("não consegui preparar a pasta " + folder.string() + ": " + made.error());
  return made;
}

// The database and the files SQLite keeps beside it. SQLite gives new ones the mode of
// the database file (created owner-only, see CMakeLists.txt); older ones are mended here.
Outcome<Nothing> keepFilesPrivate(const std::filesystem::path& file) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::filesystem::path path = file.string() + suffix;
    if (auto kept = platform::restrictToOwner(path); !kept.ok()) {
      return Outcome<Nothing>::failure("não consegui proteger o arquivo " + path.string() + ": " + kept.error());
    }
  }
  return Outcome<Nothing>::success({});
}

// The pragmas a statement may run: foreign_keys, which `keepForeignKeysOn` turns back on
// before every call, those that only describe the schema or check the file, and
// data_version, which the full-text index reads for itself while it runs.
constexpr const char* kAllowedPragmas[] = {
    "foreign_keys",    "foreign_key_check", "foreign_key_list", "index_info",  "index_list", "index_xinfo",
    "integrity_check", "quick_check",       "table_info",       "table_xinfo", "table_list", "data_version",
};

// The authorizer: what a statement may do is decided while it is prepared.
int authorize(void*, int action, const char* first, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return SQLITE_DENY;
    case SQLITE_PRAGMA:
      // Most pragmas change the connection for every later call (synchronous=OFF drops
      // durability, query_only=1 refuses every write, writable_schema edits the schema as
      // raw text, the directory pragmas move SQLite's own files): only the ones below pass.
      for (const char* allowed : kAllowedPragmas) {
        if (first && sqlite3_stricmp(first, allowed) == 0) return SQLITE_OK;
      }
      return SQLITE_DENY;
    default:
      return SQLITE_OK;
  }
}

}  // namespace

void confineConnection(sqlite3* db) {
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_set_authorizer(db, &authorize, nullptr);
}

void keepForeignKeysOn(sqlite3* db) {
  int enabled = 1;
  if (sqlite3_get_autocommit(db)) sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &enabled);
}

Outcome<std::string> databaseFileName(const std::string& url) {
  if (url.rfind(kScheme, 0) != 0) {
    return Outcome<std::string>::failure("endereço de banco de dados inválido: " + url);
  }
  std::string name = url.substr(kScheme.size());
  if (!isBareFileName(name)) {
    return Outcome<std::string>::failure("o banco de dados deve ser um nome de arquivo simples: " + url);
  }
  return Outcome<std::string>::success(std::move(name));
}

Outcome<Nothing> ensurePrivateFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path() && folder.parent_path() != folder && !std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec) {
      return Outcome<Nothing>::failure("não consegui criar a pasta " + folder.parent_path().string() + ": " +
                                       ec.message());
    }
  }
  return makeFolder(folder);
}

Outcome<sqlite3*> openDatabase(const std::filesystem::path& file) {
  if (auto kept = keepFilesPrivate(file); !kept.ok()) return Outcome<sqlite3*>::failure(kept.error());
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  auto fail = [&db](int code) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    sqlite3_close_v2(db);
    return Outcome<sqlite3*>::failure(text);
  };
  if (rc != SQLITE_OK) return fail(rc);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Reading the schema proves the file is a database before the page relies on it.
  rc = sqlite3_exec(db, "PRAGMA foreign_keys = ON; SELECT count(*) FROM sqlite_schema;", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  // A failure leaves the file in its journal mode: everything still works, readers wait.
  sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  confineConnection(db);
  return Outcome<sqlite3*>::success(db);
}

Outcome<sqlite3*> openReader(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return Outcome<sqlite3*>::failure(text);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  confineConnection(db);
  return Outcome<sqlite3*>::success(db);
}

}  // namespace varu
