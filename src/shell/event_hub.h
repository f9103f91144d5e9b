#pragma once
// Named events with a JSON payload, delivered to the web views that listen to them.
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/webview.h"

namespace varu {

class EventHub {
 public:
  /// Main thread only.
  void listen(platform::WebWindow* view, const std::string& event);
  void unlisten(platform::WebWindow* view, const std::string& event);
  /// The view's page went away (reload, navigation, window closed): its listeners too.
  void forget(platform::WebWindow* view);
  /// Delivers to every listening view (or only to `only` when given). Main thread only.
  void emit(const std::string& event, const nlohmann::json& payload, platform::WebWindow* only = nullptr);
  /// Like `emit`, from any thread: queued to the main loop.
  void post(const std::string& event, const nlohmann::json& payload);

 private:
  std::map<platform::WebWindow*, std::map<std::string, int>> listeners_;
};

}  // namespace varu
