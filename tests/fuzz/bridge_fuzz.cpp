// libFuzzer target: one bridge message from a hostile page, through the message parser,
// the dispatcher's argument reading and the SQL statement binding.
//
// The input is the message text as the page would post it. When it is an object, its
// "cmd" and "args" go to the dispatcher (with bodies that only report their values), and
// its "query" and "values" to the statement code on an in-memory database confined as
// the page's own database is.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lib/bounded_json.h"
#include "lib/dispatcher.h"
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

varu::CommandBodies recordingBodies() {
  using varu::Bytes;
  using varu::Nothing;
  using varu::Outcome;
  varu::CommandBodies b;
  b.printer_send_tcp = [](const std::string&, std::uint16_t, const Bytes&, std::uint64_t) {
    return Outcome<Nothing>::success({});
  };
  b.printer_send_serial = [](const std::string&, std::uint32_t, const Bytes&) { return Outcome<Nothing>::success({}); };
  b.printer_send_windows = [](const std::string&, const Bytes&) { return Outcome<Nothing>::failure("sem spooler"); };
  b.serial_ports = [] { return Outcome<std::vector<std::string>>::success({"/dev/ttyS0"}); };
  b.serial_exchange = [](const std::string&, std::uint32_t, const Bytes& request, std::uint64_t) {
    return Outcome<Bytes>::success(request);
  };
  b.scanner_serial_start = [](const varu::AppHandle&, const std::string&, std::uint32_t) {
    return Outcome<Nothing>::success({});
  };
  b.scanner_serial_stop = [] { return Outcome<Nothing>::success({}); };
  b.tef_read = [](const std::string&, const std::string& name) {
    return Outcome<std::optional<std::string>>::success(name);
  };
  b.tef_write = [](const std::string&, const std::string&, const std::string&) { return Outcome<Nothing>::success({}); };
  b.tef_remove = [](const std::string&, const std::string&) { return Outcome<Nothing>::success({}); };
  return b;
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
  sqlite3_progress_handler(db, 1000, [](void*) { return ++steps > 100 ? 1 : 0; }, nullptr);
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const varu::CommandDispatcher dispatcher(recordingBodies(), varu::AppHandle{});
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
    (void)dispatcher.dispatch(cmd->get<std::string>(), args != message.end() ? *args : noArguments);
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
