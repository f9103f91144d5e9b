// The SQL service's batch operation: a whole statement list in one call, as one transaction.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <random>

#include "sql/sql_service.h"

namespace varu {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

class SqlBatchTest : public ::testing::Test {
 protected:
  static fs::path newFolder() {
    std::random_device rd;
    return fs::temp_directory_path() / ("varu-sql-batch-" + std::to_string(rd()) + std::to_string(rd()));
  }
  ~SqlBatchTest() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  using Operation = void (SqlService::*)(const Json&, SqlService::Reply);
  using CallerOperation = void (SqlService::*)(const Json&, SqlService::Reply, const std::string&);
  Outcome<Json> call(Operation op, const Json& args) {
    std::promise<Outcome<Json>> answer;
    (service_.*op)(args, [&answer](Outcome<Json> outcome) { answer.set_value(std::move(outcome)); });
    return answer.get_future().get();
  }
  Outcome<Json> call(CallerOperation op, const Json& args) {
    std::promise<Outcome<Json>> answer;
    (service_.*op)(
        args, [&answer](Outcome<Json> outcome) { answer.set_value(std::move(outcome)); }, "main");
    return answer.get_future().get();
  }
  using MovingOperation = void (SqlService::*)(Json, SqlService::Reply, const std::string&);
  Outcome<Json> call(MovingOperation op, Json args) {
    std::promise<Outcome<Json>> answer;
    (service_.*op)(
        std::move(args), [&answer](Outcome<Json> outcome) { answer.set_value(std::move(outcome)); }, "main");
    return answer.get_future().get();
  }
  Outcome<Json> batch(Json statements) {
    return call(&SqlService::batch, {{"db", kUrl}, {"statements", std::move(statements)}});
  }
  Json rows(const std::string& sql) {
    auto r = call(&SqlService::select, {{"db", kUrl}, {"query", sql}});
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.value() : Json();
  }

  static constexpr const char* kUrl = "sqlite:varu-pdv.db";
  fs::path folder_ = newFolder();
  SqlService service_{folder_};
};

TEST_F(SqlBatchTest, RunsTheListAsOneTransactionAndRollsBackOnTheFirstFailure) {
  ASSERT_TRUE(call(&SqlService::load, {{"url", kUrl}}).ok());
  auto made = batch({{{"query", "CREATE TABLE t (a UNIQUE)"}},
                     {{"query", "INSERT INTO t VALUES (?)"}, {"values", {1}}},
                     {{"query", "INSERT INTO t VALUES (?)"}, {"values", {2}}}});
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_TRUE(made.value().is_null());

  auto failed = batch({{{"query", "INSERT INTO t VALUES (3)"}},
                       {{"query", "INSERT INTO t VALUES (?)"}, {"values", {1}}},
                       {{"query", "INSERT INTO t VALUES (4)"}}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "UNIQUE constraint failed: t.a");
  EXPECT_EQ(rows("SELECT a FROM t ORDER BY a"), Json::parse(R"([{"a":1},{"a":2}])"));
}

TEST_F(SqlBatchTest, AnEntryWithRowsRunsItsStatementOncePerRowInsideTheTransaction) {
  ASSERT_TRUE(call(&SqlService::load, {{"url", kUrl}}).ok());
  auto made = batch({{{"query", "CREATE TABLE t (a UNIQUE, b)"}},
                     {{"query", "INSERT INTO t VALUES (?, ?)"}, {"rows", {{1, "um"}, {2}, {3, nullptr}}}},
                     {{"query", "UPDATE t SET b = ? WHERE a = ?"}, {"rows", Json::array()}}});
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(rows("SELECT a, b FROM t ORDER BY a"),
            Json::parse(R"([{"a":1,"b":"um"},{"a":2,"b":null},{"a":3,"b":null}])"));

  struct Case {
    Json rows;
    const char* error;
  };
  const Case cases[] = {
      {{{4, "x"}, {1, "y"}, {5, "z"}}, "UNIQUE constraint failed: t.a"},
      {{{4, "x"}, {5, "y", 6}}, "o comando recebeu mais valores do que tem parâmetros"},
      {{{4, {{"k", 1}}}}, "parâmetro 2: tipo não aceito (use número, texto ou null)"},
  };
  for (const auto& c : cases) {
    auto failed = batch({{{"query", "INSERT INTO t VALUES (9, 'antes')"}},
                         {{"query", "INSERT INTO t VALUES (?, ?)"}, {"rows", c.rows}}});
    ASSERT_FALSE(failed.ok()) << c.rows.dump();
    EXPECT_EQ(failed.error(), c.error) << c.rows.dump();
  }
  EXPECT_EQ(rows("SELECT count(*) AS n FROM t"), Json::parse(R"([{"n":3}])"));
}

TEST_F(SqlBatchTest, AMalformedListIsRefusedBeforeAnythingRuns) {
  ASSERT_TRUE(call(&SqlService::load, {{"url", kUrl}}).ok());
  ASSERT_TRUE(batch({{{"query", "CREATE TABLE t (a)"}}}).ok());
  struct Case {
    Json statements;
    const char* error;
  };
  const Case cases[] = {
      {Json(), "sql.batch: argumento 'statements' ausente ou inválido"},
      {Json::object(), "sql.batch: argumento 'statements' ausente ou inválido"},
      {{{{"query", "INSERT INTO t VALUES (1)"}}, {{"sql", "INSERT INTO t VALUES (2)"}}},
       "sql.batch: comando 2 inválido"},
      {{{{"query", "INSERT INTO t VALUES (?)"}, {"values", "1"}}}, "sql.batch: comando 1 inválido"},
      {{"INSERT INTO t VALUES (1)"}, "sql.batch: comando 1 inválido"},
      {{{{"query", "INSERT INTO t VALUES (?)"}, {"rows", {{1}, 2}}}}, "sql.batch: comando 1 inválido"},
      {{{{"query", "INSERT INTO t VALUES (?)"}, {"rows", {{1}}}, {"values", {1}}}}, "sql.batch: comando 1 inválido"},
  };
  for (const auto& c : cases) {
    auto r = batch(c.statements);
    ASSERT_FALSE(r.ok()) << c.statements.dump();
    EXPECT_EQ(r.error(), c.error) << c.statements.dump();
  }
  EXPECT_EQ(rows("SELECT count(*) AS n FROM t"), Json::parse(R"([{"n":0}])"));
  auto unloaded = call(&SqlService::batch, {{"db", "sqlite:other.db"}, {"statements", Json::array()}});
  ASSERT_FALSE(unloaded.ok());
  EXPECT_EQ(unloaded.error(), "banco de dados não carregado: sqlite:other.db");
}

}  // namespace
}  // namespace varu
