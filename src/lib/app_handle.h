#pragma once
// What a command body may use of the running application.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace varu {

struct AppHandle {
  /// Sends a named event with a JSON payload to every web view. Safe to call from
  /// any thread: delivery is queued to the main loop.
  std::function<void(const std::string& event, const nlohmann::json& payload)> emit;
};

}  // namespace varu
