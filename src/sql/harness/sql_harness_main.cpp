// varu-sql-harness: drives the SQL service from JSON lines, so the page-side
// database code can be tested against the host's own SQL code.
//
//   varu-sql-harness <folder>
//   stdin:  {"id": 1, "op": "load"|"execute"|"select"|"batch"|"close"|"pageGone", "args": {...}, "window": "main"}
//           ("window" names the calling page; "main" when absent)
//   stdout: {"id": 1, "ok": true, "value": ...} or {"id": 1, "ok": false, "error": "text"}
//
// Answers may come out of order across databases. At the end of input the harness
// waits for every answer, closes the databases and exits 0.
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "lib/bounded_json.h"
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
      auto parsed = varu::parseBoundedJson(text);
      Json request = parsed.ok() ? std::move(parsed.value()) : Json();
      Json id = request.is_object() && request.contains("id") ? request["id"] : Json();
      answers.expect();
      auto reply = [&answers, id](varu::Outcome<Json> outcome) { answers.send(id, outcome); };
      const std::string op = request.is_object() && request.contains("op") && request["op"].is_string()
                                 ? request["op"].get<std::string>()
                                 : "";
      Json args = request.is_object() && request.contains("args") ? request["args"] : Json::object();
      const std::string window = request.is_object() && request.contains("window") && request["window"].is_string()
                                     ? request["window"].get<std::string>()
                                     : "main";
      if (op == "load") {
        service.load(args, reply);
      } else if (op == "execute") {
        service.execute(args, reply, window);
      } else if (op == "select") {
        service.select(args, reply, window);
      } else if (op == "batch") {
        service.batch(args, reply, window);
      } else if (op == "close") {
        service.close(args, reply);
      } else if (op == "pageGone") {
        service.pageGone(window);
        reply(varu::Outcome<Json>::success(nullptr));
      } else {
        reply(varu::Outcome<Json>::failure(parsed.ok() ? "operação desconhecida: " + op : parsed.error()));
      }
    }
    answers.waitForAll();
  }
  return 0;
}
