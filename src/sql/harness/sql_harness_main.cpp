// varu-sql-harness: drives the SQL service from JSON lines, so the page-side
// database code can be tested against the host's own SQL code.
//
//   varu-sql-harness <folder>
//   stdin:  {"id": 1, "op": "load"|"execute"|"select"|"batch"|"close"|"pageReloaded", "args": {...}}
//   stdout: {"id": 1, "ok": true, "value": ...} or {"id": 1, "ok": false, "error": "text"}
//
// Answers may come out of order across databases. At the end of input the harness
// waits for every answer, closes the databases and exits 0.
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "sql/sql_service.h"

namespace {

using Json = nlohmann::json;

class Answers {
 public:
  void expect() {
    std::lock_guard lock(mutex_);
    ++pending_;
  }
  void send(const Json& id, const varu::Outcome<Json>& outcome) {
    Json line = outcome.ok() ? Json{{"id", id}, {"ok", true}, {"value", outcome.value()}}
                             : Json{{"id", id}, {"ok", false}, {"error", outcome.error()}};
    std::lock_guard lock(mutex_);
    std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
    --pending_;
    if (pending_ == 0) idle_.notify_all();
  }
  void waitForAll() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int pending_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: varu-sql-harness <pasta>\n");
    return 2;
  }
  Answers answers;
  {
    varu::SqlService service(argv[1]);
    std::string text;
    while (std::getline(std::cin, text)) {
      if (text.empty()) continue;
      Json request = Json::parse(text, nullptr, false);
      Json id = request.is_object() && request.contains("id") ? request["id"] : Json();
      answers.expect();
      auto reply = [&answers, id](varu::Outcome<Json> outcome) { answers.send(id, outcome); };
      std::string op = request.is_object() ? request.value("op", "") : "";
      Json args = request.is_object() && request.contains("args") ? request["args"] : Json::object();
      if (op == "load") {
        service.load(args, reply);
      } else if (op == "execute") {
        service.execute(args, reply);
      } else if (op == "select") {
        service.select(args, reply);
      } else if (op == "batch") {
        service.batch(args, reply);
      } else if (op == "close") {
        service.close(args, reply);
      } else if (op == "pageReloaded") {
        service.pageReloaded();
        reply(varu::Outcome<Json>::success(nullptr));
      } else {
        reply(varu::Outcome<Json>::failure("operação desconhecida: " + op));
      }
    }
    answers.waitForAll();
  }
  return 0;
}
