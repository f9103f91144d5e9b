// libFuzzer target: one bridge message from a hostile page, through the message parser,
// the command registry's argument reading and the SQL statement binding.
//
// The input is the message text as the page would post it. When it is an object, its
// "cmd" and "args" go to a command registry (with bodies that only report their values), and
// its "query" and "values" to the statement code on an in-memory database confined as
// the page's own database is.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lib/bounded_json.h"
#include "lib/command_registry.h"
#include "sql/database_file.h"
#include "sql/sql_statement.h"

namespace {

using Json = nlohmann::json;

// The real depth of a parsed value, without recursion.
std::size_t depthOf(const Json& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    auto [value, depth] = pending.back();
    pending.pop_back();
    if (!value->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const Json& child : *value) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

// The device commands' names and argument kinds, with bodies that only answer.
void addAnsweringCommands(varu::CommandRegistry& r) {
  using varu::Bytes;
  using varu::Nothing;
  using varu::Outcome;
  namespace arg = varu::arg;
  const auto done = [](const auto&...) { return Outcome<Nothing>::success({}); };
  r.add("printer_send_tcp", done, arg::text("host"), arg::count<std::uint16_t>("port"), arg::bytes("data"),
        arg::count<std::uint64_t>("timeoutMs"));
  r.add("printer_send_serial", done, arg::text("port"), arg::count<std::uint32_t>("baudRate"), arg::bytes("data"));
  r.add(
      "printer_send_windows", [](const std::string&, const Bytes&) { return Outcome<Nothing>::failure("sem spooler"); },
      arg::text("name"), arg::bytes("data"));
  r.add("serial_ports", [] { return Outcome<std::vector<std::string>>::success({"/dev/ttyS0"}); });
  r.add(
      "serial_exchange",
      [](const std::string&, std::uint32_t, const Bytes& request, std::uint64_t) {
        return Outcome<Bytes>::success(request);
      },
      arg::text("port"), arg::count<std::uint32_t>("baudRate"), arg::bytes("request"),
      arg::count<std::uint64_t>("timeoutMs"));
  r.add("scanner_serial_start", done, arg::text("port"), arg::count<std::uint32_t>("baudRate"));
  r.add("scanner_serial_stop", done);
  r.add(
      "tef_read",
      [](const std::string&, const std::string& name) { return Outcome<std::optional<std::string>>::success(name); },
      arg::text("dir"), arg::text("name"));
  r.add("tef_write", done, arg::text("dir"), arg::text("name"), arg::text("content"));
  r.add("tef_remove", done, arg::text("dir"), arg::text("name"));
}

const varu::CommandRegistry& answeringRegistry() {
  static varu::CommandRegistry registry;
  static const bool filled = (addAnsweringCommands(registry), true);
  (void)filled;
  return registry;
}

int steps = 0;

sqlite3* confinedDatabase() {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE t (a, b TEXT, c INTEGER PRIMARY KEY); INSERT INTO t VALUES (1, 'x', 2);", nullptr,
               nullptr, nullptr);
  varu::confineConnection(db);
  // Every statement stops after a bounded amount of work: the fuzzer looks for faults,
  // not for slow queries.
  sqlite3_progress_handler(
      db, 1000, [](void*) { return ++steps > 100 ? 1 : 0; }, nullptr);
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const varu::CommandRegistry& commands = answeringRegistry();
  static sqlite3* db = confinedDatabase();
  static const Json noArguments = Json::object();
  static const Json noValues = Json::array();

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t scanned = varu::jsonNestingDepth(text);
  auto parsed = varu::parseBoundedJson(text);
  if (!parsed.ok()) return 0;
  const Json& message = parsed.value();
  // The text scan and the parsed value agree on how deep it nests.
  if (scanned != depthOf(message)) __builtin_trap();
  (void)message.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (!message.is_object()) return 0;

  const auto args = message.find("args");
  if (const auto cmd = message.find("cmd"); cmd != message.end() && cmd->is_string()) {
    (void)commands.dispatch(cmd->get<std::string>(), args != message.end() ? *args : noArguments);
  }
  const auto query = message.find("query");
  if (query != message.end() && query->is_string() && query->get_ref<const std::string&>().size() < 512) {
    const auto values = message.find("values");
    const Json& list = values != message.end() ? *values : noValues;
    steps = 0;
    (void)varu::selectRows(db, query->get<std::string>(), list, 1 << 16);
    steps = 0;
    (void)varu::executeStatement(db, query->get<std::string>(), list);
    varu::rollbackOpenTransaction(db);
  }
  return 0;
}
