#include "shell/event_hub.h"

namespace varu {

namespace {

// The page's event entry point receives the name and the payload's JSON text as
// arguments: nothing from either is ever pasted into the script source.
constexpr const char* kDeliver =
    "const deliver = globalThis.__varuEvent;\n"
    "if (typeof deliver === 'function') deliver(name, payload);";

}  // namespace

void EventHub::listen(platform::WebWindow* view, const std::string& event) { ++listeners_[view][event]; }

void EventHub::unlisten(platform::WebWindow* view, const std::string& event) {
  auto v = listeners_.find(view);
  if (v == listeners_.end()) return;
  auto e = v->second.find(event);
  if (e == v->second.end()) return;
  if (--e->second <= 0) v->second.erase(e);
  if (v->second.empty()) listeners_.erase(v);
}

void EventHub::forget(platform::WebWindow* view) { listeners_.erase(view); }

void EventHub::emit(const std::string& event, const nlohmann::json& payload, platform::WebWindow* only) {
  const std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  for (const auto& [view, events] : listeners_) {
    if (only && view != only) continue;
    if (!events.contains(event)) continue;
    view->callFunction(kDeliver, {{"name", event}, {"payload", text}});
  }
}

void EventHub::post(const std::string& event, const nlohmann::json& payload) {
  platform::runOnMainLoop([this, event, payload] { emit(event, payload); });
}

}  // namespace varu
