#include "lib/dispatcher.h"

#include <limits>
#include <utility>

#include "lib/arguments.h"

namespace varu {

namespace {

using Json = nlohmann::json;
using Answer = Outcome<Json>;

// A failed argument, already worded for the page.
struct Refusal {
  std::string text;
};

// Reads the arguments of one call in table order; stops at the first refusal.
class ArgumentReader {
 public:
  ArgumentReader(const std::string& command, const Json& args) : command_(command), args_(args) {}

  template <class T>
  std::optional<T> take(const char* key, Outcome<T> (*convert)(const Json&)) {
    if (refusal_) return std::nullopt;
    const Json* value = find(key);
    if (!value) return std::nullopt;
    auto converted = convert(*value);
    if (!converted.ok()) {
      refuse(key, converted.error());
      return std::nullopt;
    }
    return std::move(converted.value());
  }

  std::optional<std::uint64_t> count(const char* key, std::uint64_t max) {
    if (refusal_) return std::nullopt;
    const Json* value = find(key);
    if (!value) return std::nullopt;
    auto converted = readCount(*value, max);
    if (!converted.ok()) {
      refuse(key, converted.error());
      return std::nullopt;
    }
    return converted.value();
  }

  std::optional<std::string> text(const char* key) { return take<std::string>(key, &readText); }
  std::optional<Bytes> bytes(const char* key) { return take<Bytes>(key, &readBytes); }
  std::optional<std::uint16_t> count16(const char* key) {
    auto n = count(key, std::numeric_limits<std::uint16_t>::max());
    return n ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*n)) : std::nullopt;
  }
  std::optional<std::uint32_t> count32(const char* key) {
    auto n = count(key, std::numeric_limits<std::uint32_t>::max());
    return n ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*n)) : std::nullopt;
  }
  std::optional<std::uint64_t> count64(const char* key) { return count(key, std::numeric_limits<std::uint64_t>::max()); }

  const std::optional<Refusal>& refusal() const { return refusal_; }

 private:
  const Json* find(const char* key) {
    if (args_.is_object()) {
      auto it = args_.find(key);
      if (it != args_.end()) return &*it;
    }
    refuse(key, "command " + command_ + " missing required key " + key);
    return nullptr;
  }

  void refuse(const char* key, const std::string& reason) {
    refusal_ = Refusal{"invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason};
  }

  const std::string& command_;
  const Json& args_;
  std::optional<Refusal> refusal_;
};

Json toJson(const Nothing&) { return nullptr; }
Json toJson(const std::vector<std::string>& list) { return Json(list); }
Json toJson(const Bytes& bytes) {
  Json array = Json::array();
  for (auto b : bytes) array.push_back(static_cast<unsigned>(b));
  return array;
}
Json toJson(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

template <class T>
Answer answer(const Outcome<T>& outcome) {
  if (!outcome.ok()) return Answer::failure(outcome.error());
  return Answer::success(toJson(outcome.value()));
}

// Runs `body` with the values read, unless an argument was refused.
template <class... Values, class Body>
Answer call(const ArgumentReader& reader, const Body& body, const std::optional<Values>&... values) {
  if (reader.refusal()) return Answer::failure(reader.refusal()->text);
  return answer(body(*values...));
}

}  // namespace

std::string commandNotFound(const std::string& name) { return "command " + name + " not found"; }

CommandDispatcher::CommandDispatcher(CommandBodies bodies, AppHandle app)
    : bodies_(std::move(bodies)), app_(std::move(app)) {}

std::optional<Answer> CommandDispatcher::dispatch(const std::string& name, const Json& args) const {
  // Every command name has 8 to 20 characters.
  if (name.size() < 8 || name.size() > 20) return std::nullopt;
  ArgumentReader r(name, args);
  const auto& b = bodies_;

  if (name == "printer_send_tcp" && b.printer_send_tcp) {
    auto host = r.text("host");
    auto port = r.count16("port");
    auto data = r.bytes("data");
    auto timeout = r.count64("timeoutMs");
    return call(r, b.printer_send_tcp, host, port, data, timeout);
  }
  if (name == "printer_send_serial" && b.printer_send_serial) {
    auto port = r.text("port");
    auto baud = r.count32("baudRate");
    auto data = r.bytes("data");
    return call(r, b.printer_send_serial, port, baud, data);
  }
  if (name == "printer_send_windows" && b.printer_send_windows) {
    auto printer = r.text("name");
    auto data = r.bytes("data");
    return call(r, b.printer_send_windows, printer, data);
  }
  if (name == "serial_ports" && b.serial_ports) return answer(b.serial_ports());
  if (name == "serial_exchange" && b.serial_exchange) {
    auto port = r.text("port");
    auto baud = r.count32("baudRate");
    auto request = r.bytes("request");
    auto timeout = r.count64("timeoutMs");
    return call(r, b.serial_exchange, port, baud, request, timeout);
  }
  if (name == "scanner_serial_start" && b.scanner_serial_start) {
    auto port = r.text("port");
    auto baud = r.count32("baudRate");
    if (r.refusal()) return Answer::failure(r.refusal()->text);
    return answer(b.scanner_serial_start(app_, *port, *baud));
  }
  if (name == "scanner_serial_stop" && b.scanner_serial_stop) return answer(b.scanner_serial_stop());
  if (name == "tef_read" && b.tef_read) {
    auto dir = r.text("dir");
    auto file = r.text("name");
    return call(r, b.tef_read, dir, file);
  }
  if (name == "tef_write" && b.tef_write) {
    auto dir = r.text("dir");
    auto file = r.text("name");
    auto content = r.text("content");
    return call(r, b.tef_write, dir, file, content);
  }
  if (name == "tef_remove" && b.tef_remove) {
    auto dir = r.text("dir");
    auto file = r.text("name");
    return call(r, b.tef_remove, dir, file);
  }
  return std::nullopt;
}

}  // namespace varu
