#include "shell/bridge.h"

#include "lib/bounded_json.h"

#include "shell/origin.h"

namespace varu {

namespace {

using Json = nlohmann::json;

void release(std::unique_ptr<platform::ScriptReply> reply, bool answered) {
  if (!answered) reply->send(envelopeText(Outcome<Json>::failure("o host não respondeu")));
}

// A text member of the message, or "" when absent or not a text.
std::string textField(const Json& message, const char* key) {
  auto it = message.find(key);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string envelopeText(const Outcome<Json>& outcome) {
  Json envelope =
      outcome.ok() ? Json{{"ok", true}, {"value", outcome.value()}} : Json{{"ok", false}, {"error", outcome.error()}};
  // Texts from devices and files may hold invalid UTF-8: replace, never throw.
  return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Responder::Responder(std::unique_ptr<platform::ScriptReply> reply) : reply_(std::move(reply)) {}

Responder::~Responder() {
  if (platform::onMainThread()) {
    release(std::move(reply_), answered_);
    return;
  }
  // Web view objects are touched on the main thread only.
  platform::runOnMainLoop([reply = std::shared_ptr<platform::ScriptReply>(std::move(reply_)), answered = answered_] {
    if (!answered) reply->send(envelopeText(Outcome<Json>::failure("o host não respondeu")));
  });
}

void Responder::respond(const Outcome<Json>& outcome) {
  if (answered_) return;
  answered_ = true;
  reply_->send(envelopeText(outcome));
}

Bridge::Bridge(const CommandRegistry& commands, ServiceCall services)
    : commands_(commands), services_(std::move(services)) {}

void Bridge::receive(platform::WebWindow* caller, std::optional<std::string> text,
                     std::unique_ptr<platform::ScriptReply> reply) {
  auto responder = std::make_shared<Responder>(std::move(reply));
  if (!caller) {
    responder->respond(Outcome<Json>::failure("janela desconhecida"));
    return;
  }
  // Only the application's own pages may use the bridge, whatever else a frame loads.
  const std::string uri = caller->uri();
  if (uri.empty() || !isOwnUri(uri)) {
    responder->respond(Outcome<Json>::failure("origem não autorizada"));
    return;
  }
  if (!text) {
    responder->respond(Outcome<Json>::failure("mensagem inválida"));
    return;
  }
  // A message nested without end would overflow the stack wherever it is copied or written.
  auto parsed = parseBoundedJson(*text);
  if (!parsed.ok() || !parsed.value().is_object()) {
    responder->respond(Outcome<Json>::failure(parsed.ok() ? "mensagem inválida" : parsed.error()));
    return;
  }
  handle(*caller, parsed.value(), std::move(responder));
}

void Bridge::handle(platform::WebWindow& caller, const Json& message, ResponderPtr responder) {
  const std::string kind = textField(message, "kind");
  static const Json noArguments = Json::object();
  auto found = message.find("args");
  const Json& args = found != message.end() ? *found : noArguments;
  if (kind == "command") {
    const std::string name = textField(message, "cmd");
    auto result = commands_.dispatch(name, args);
    responder->respond(result ? *result : Outcome<Json>::failure(commandNotFound(name)));
    return;
  }
  if (kind == "service") {
    const std::string service = textField(message, "service");
    const std::string operation = textField(message, "operation");
    if (service.empty() || operation.empty()) {
      responder->respond(Outcome<Json>::failure("mensagem inválida"));
      return;
    }
    services_(caller, service, operation, args, std::move(responder));
    return;
  }
  responder->respond(Outcome<Json>::failure("mensagem inválida"));
}

}  // namespace varu
