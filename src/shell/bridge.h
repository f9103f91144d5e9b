#pragma once
// The command bridge: each window's page posts one JSON message per call to the
// script message handler "varu"; the host answers with the JSON text of an
// envelope, {"ok":true,"value":...} or {"ok":false,"error":"text"}.
#include <functional>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "lib/dispatcher.h"
#include "lib/outcome.h"
#include "shell/windows.h"

namespace varu {

/// One pending answer to the page. Answer it on the main thread; dropping it
/// unanswered rejects the page's call (from any thread).
class Responder {
 public:
  Responder(WebKitScriptMessageReply* reply, JSCContext* context);
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void respond(const Outcome<nlohmann::json>& outcome);

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool answered_ = false;
};

using ResponderPtr = std::shared_ptr<Responder>;

/// The envelope's JSON text for an outcome.
std::string envelopeText(const Outcome<nlohmann::json>& outcome);

class Bridge {
 public:
  using ServiceCall = std::function<void(AppWindow& caller, const std::string& service, const std::string& operation,
                                         const nlohmann::json& args, ResponderPtr responder)>;

  Bridge(WindowManager& windows, const CommandDispatcher& dispatcher, ServiceCall services);

  /// Installs the message handler in the window's content manager.
  void attach(AppWindow& window);

 private:
  static gboolean onMessage(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self);
  void handle(AppWindow& caller, const nlohmann::json& message, ResponderPtr responder);

  WindowManager& windows_;
  const CommandDispatcher& dispatcher_;
  ServiceCall services_;
};

}  // namespace varu
