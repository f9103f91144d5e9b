#include "shell/bridge.h"

#include "lib/bounded_json.h"

#include "shell/main_loop.h"
#include "shell/origin.h"

namespace varu {

namespace {

using Json = nlohmann::json;

constexpr const char* kHandlerName = "varu";

void sendReply(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

void release(WebKitScriptMessageReply* reply, JSCContext* context, bool answered) {
  if (!answered) sendReply(reply, context, envelopeText(Outcome<Json>::failure("o host não respondeu")));
  webkit_script_message_reply_unref(reply);
  g_object_unref(context);
}

// A text member of the message, or "" when absent or not a text.
std::string textField(const Json& message, const char* key) {
  auto it = message.find(key);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string envelopeText(const Outcome<Json>& outcome) {
  Json envelope = outcome.ok() ? Json{{"ok", true}, {"value", outcome.value()}}
                               : Json{{"ok", false}, {"error", outcome.error()}};
  // Texts from devices and files may hold invalid UTF-8: replace, never throw.
  return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Responder::Responder(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

Responder::~Responder() {
  if (onMainThread()) {
    release(reply_, context_, answered_);
    return;
  }
  // WebKit objects are touched on the main thread only.
  runOnMainLoop([reply = reply_, context = context_, answered = answered_] { release(reply, context, answered); });
}

void Responder::respond(const Outcome<Json>& outcome) {
  if (answered_) return;
  answered_ = true;
  sendReply(reply_, context_, envelopeText(outcome));
}

Bridge::Bridge(WindowManager& windows, const CommandDispatcher& dispatcher, ServiceCall services)
    : windows_(windows), dispatcher_(dispatcher), services_(std::move(services)) {}

void Bridge::attach(AppWindow& window) {
  g_signal_connect(window.contentManager, "script-message-with-reply-received::varu",
                   G_CALLBACK(&Bridge::onMessage), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(window.contentManager, kHandlerName,
                                                                         nullptr);
}

gboolean Bridge::onMessage(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer self) {
  auto* bridge = static_cast<Bridge*>(self);
  auto responder = std::make_shared<Responder>(reply, jsc_value_get_context(message));
  AppWindow* caller = bridge->windows_.findByContentManager(manager);
  if (!caller) {
    responder->respond(Outcome<Json>::failure("janela desconhecida"));
    return TRUE;
  }
  // Only the application's own pages may use the bridge, whatever else a frame loads.
  const char* uri = webkit_web_view_get_uri(caller->view);
  if (!uri || !isOwnUri(uri)) {
    responder->respond(Outcome<Json>::failure("origem não autorizada"));
    return TRUE;
  }
  if (!jsc_value_is_string(message)) {
    responder->respond(Outcome<Json>::failure("mensagem inválida"));
    return TRUE;
  }
  char* text = jsc_value_to_string(message);
  // A message nested without end would overflow the stack wherever it is copied or written.
  auto parsed = parseBoundedJson(text ? text : "");
  g_free(text);
  if (!parsed.ok() || !parsed.value().is_object()) {
    responder->respond(Outcome<Json>::failure(parsed.ok() ? "mensagem inválida" : parsed.error()));
    return TRUE;
  }
  bridge->handle(*caller, parsed.value(), std::move(responder));
  return TRUE;
}

void Bridge::handle(AppWindow& caller, const Json& message, ResponderPtr responder) {
  const std::string kind = textField(message, "kind");
  static const Json noArguments = Json::object();
  auto found = message.find("args");
  const Json& args = found != message.end() ? *found : noArguments;
  if (kind == "command") {
    const std::string name = textField(message, "cmd");
    auto result = dispatcher_.dispatch(name, args);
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
