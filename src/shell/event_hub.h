#pragma once
// Named events with a JSON payload, delivered to the web views that listen to them.
#include <map>
#include <string>

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

namespace varu {

class EventHub {
 public:
  /// Main thread only.
  void listen(WebKitWebView* view, const std::string& event);
  void unlisten(WebKitWebView* view, const std::string& event);
  /// The view's page went away (reload, navigation, window closed): its listeners too.
  void forget(WebKitWebView* view);
  /// Delivers to every listening view (or only to `only` when given). Main thread only.
  void emit(const std::string& event, const nlohmann::json& payload, WebKitWebView* only = nullptr);
  /// Like `emit`, from any thread: queued to the main loop.
  void post(const std::string& event, const nlohmann::json& payload);

 private:
  std::map<WebKitWebView*, std::map<std::string, int>> listeners_;
};

}  // namespace varu
