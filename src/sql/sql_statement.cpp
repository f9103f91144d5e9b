#include "sql/sql_statement.h"

#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace varu {
namespace {

using Json = nlohmann::json;
using StatementPtr = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Outcome<Json> sqliteFailure(sqlite3* db) { return Outcome<Json>::failure(validUtf8(sqlite3_errmsg(db))); }

int bindValue(sqlite3_stmt* stmt, int index, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return sqlite3_bind_null(stmt, index);
    case Json::value_t::boolean:
      return sqlite3_bind_int64(stmt, index, value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
      return sqlite3_bind_int64(stmt, index, value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      auto n = value.get<std::uint64_t>();
      if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return sqlite3_bind_int64(stmt, index, static_cast<std::int64_t>(n));
      }
      return sqlite3_bind_double(stmt, index, static_cast<double>(n));
    }
    case Json::value_t::number_float:
      return sqlite3_bind_double(stmt, index, value.get<double>());
    case Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default:
      return SQLITE_MISMATCH;
  }
}

/// Binds `values` to the prepared statement's parameters in order.
Outcome<Json> bindValues(sqlite3* db, sqlite3_stmt* stmt, const Json& values) {
  if (!values.is_null() && !values.is_array()) return Outcome<Json>::failure("values deve ser uma lista");
  if (values.is_array()) {
    int count = sqlite3_bind_parameter_count(stmt);
    if (values.size() > static_cast<std::size_t>(count)) {
      return Outcome<Json>::failure("o comando recebeu mais valores do que tem parâmetros");
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      int rc = bindValue(stmt, static_cast<int>(i) + 1, values[i]);
      if (rc == SQLITE_MISMATCH) {
        return Outcome<Json>::failure("parâmetro " + std::to_string(i + 1) +
                                      ": tipo não aceito (use número, texto ou null)");
      }
      if (rc != SQLITE_OK) return sqliteFailure(db);
    }
  }
  return Outcome<Json>::success(nullptr);
}

/// Prepares the one statement of `sql` and binds `values` to its parameters in order.
Outcome<Json> prepare(sqlite3* db, const std::string& sql, const Json& values, StatementPtr& out) {
  if (!values.is_null() && !values.is_array()) return Outcome<Json>::failure("values deve ser uma lista");
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &raw, &tail) != SQLITE_OK) {
    return sqliteFailure(db);
  }
  out.reset(raw);
  if (!raw) return Outcome<Json>::failure("o texto SQL não contém nenhum comando");
  // Text after the first statement is allowed only when it holds no statement.
  if (tail && *tail) {
    sqlite3_stmt* next = nullptr;
    int rc = sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
    sqlite3_finalize(next);
    if (rc != SQLITE_OK || next) return Outcome<Json>::failure("o texto SQL contém mais de um comando");
  }
  return bindValues(db, raw, values);
}

// About how many bytes of JSON text a column value adds to a reply (its name included).
std::size_t replyCost(sqlite3_stmt* stmt, int column, std::size_t nameLength) {
  // The type first: asking a number for its size in bytes would convert it to text.
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_TEXT:
      return nameLength + static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)) + 6;
    case SQLITE_BLOB:  // up to "255," per byte
      return nameLength + static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)) * 4 + 6;
    default:
      return nameLength + 26;
  }
}

Json columnValue(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt, column);
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: {
      auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return validUtf8(std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))));
    }
    case SQLITE_BLOB: {
      auto bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
      Json list = Json::array();
      for (int i = 0, n = sqlite3_column_bytes(stmt, column); i < n; ++i) list.push_back(bytes[i]);
      return list;
    }
    default:
      return nullptr;
  }
}

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

Outcome<Json> executeStatement(sqlite3* db, const std::string& sql, const Json& values) {
  StatementPtr stmt(nullptr, &sqlite3_finalize);
  if (auto prepared = prepare(db, sql, values, stmt); !prepared.ok()) return prepared;
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return sqliteFailure(db);
  const sqlite3_int64 affected = sqlite3_stmt_readonly(stmt.get()) ? 0 : sqlite3_changes64(db);
  return Outcome<Json>::success({{"rowsAffected", affected}, {"lastInsertId", sqlite3_last_insert_rowid(db)}});
}

Outcome<Json> executeForEachRow(sqlite3* db, const std::string& sql, const Json& rows) {
  if (!rows.is_array()) return Outcome<Json>::failure("rows deve ser uma lista de listas de valores");
  StatementPtr stmt(nullptr, &sqlite3_finalize);
  if (auto prepared = prepare(db, sql, Json::array(), stmt); !prepared.ok()) return prepared;
  for (const Json& row : rows) {
    if (!row.is_array()) return Outcome<Json>::failure("rows deve ser uma lista de listas de valores");
    sqlite3_reset(stmt.get());
    sqlite3_clear_bindings(stmt.get());
    if (auto bound = bindValues(db, stmt.get(), row); !bound.ok()) return bound;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return sqliteFailure(db);
  }
  return Outcome<Json>::success(nullptr);
}

std::string replyTooLarge(std::size_t maxReplyBytes) {
  return "o resultado da consulta passa de " + std::to_string(maxReplyBytes >> 20) + " MiB";
}

Outcome<Json> selectRows(sqlite3* db, const std::string& sql, const Json& values, std::size_t maxReplyBytes) {
  StatementPtr stmt(nullptr, &sqlite3_finalize);
  if (auto prepared = prepare(db, sql, values, stmt); !prepared.ok()) return prepared;
  const int columns = sqlite3_column_count(stmt.get());
  std::vector<std::string> names;
  for (int c = 0; c < columns; ++c) names.push_back(validUtf8(sqlite3_column_name(stmt.get(), c)));
  Json rows = Json::array();
  std::size_t replyBytes = 2;
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    replyBytes += 3;
    for (int c = 0; c < columns; ++c) replyBytes += replyCost(stmt.get(), c, names[c].size());
    if (replyBytes > maxReplyBytes) return Outcome<Json>::failure(replyTooLarge(maxReplyBytes));
    Json row = Json::object();
    for (int c = 0; c < columns; ++c) row[names[c]] = columnValue(stmt.get(), c);
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return sqliteFailure(db);
  return Outcome<Json>::success(std::move(rows));
}

void rollbackOpenTransaction(sqlite3* db) {
  if (db && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace varu
