#pragma once
// The command bridge: each window's page posts one JSON message per call to the
// script message handler "varu"; the host answers with the JSON text of an
// envelope, {"ok":true,"value":...} or {"ok":false,"error":"text"}.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/command_registry.h"
#include "lib/outcome.h"
#include "platform/webview.h"

namespace varu {

/// The name of the script message handler the pages post to.
inline constexpr const char* kBridgeHandler = "varu";

/// One pending answer to the page. Answer it on the main thread; dropping it
/// unanswered rejects the page's call (from any thread).
class Responder {
 public:
  explicit Responder(std::unique_ptr<platform::ScriptReply> reply);
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void respond(const Outcome<nlohmann::json>& outcome);

 private:
  std::unique_ptr<platform::ScriptReply> reply_;
  bool answered_ = false;
};

using ResponderPtr = std::shared_ptr<Responder>;

/// The envelope's JSON text for an outcome.
std::string envelopeText(const Outcome<nlohmann::json>& outcome);

class Bridge {
 public:
  using ServiceCall =
      std::function<void(platform::WebWindow& caller, const std::string& service, const std::string& operation,
                         const nlohmann::json& args, ResponderPtr responder)>;

  Bridge(const CommandRegistry& commands, ServiceCall services);

  /// One message from a page (`caller` nullptr: a window not known; `text` nothing:
  /// not a text), answered through `reply`.
  void receive(platform::WebWindow* caller, std::optional<std::string> text,
               std::unique_ptr<platform::ScriptReply> reply);

 private:
  void handle(platform::WebWindow& caller, const nlohmann::json& message, ResponderPtr responder);

  const CommandRegistry& commands_;
  ServiceCall services_;
};

}  // namespace varu
