#pragma once
// The one entry from the page to the program's own native code: matches an
// application command by name, reads its arguments and runs its body.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/app_handle.h"
#include "lib/command_bodies.h"
#include "lib/outcome.h"

namespace varu {

class CommandDispatcher {
 public:
  CommandDispatcher(CommandBodies bodies, AppHandle app);

  /// Runs the command on the calling thread. Nothing when the name is not one of
  /// the ten commands (or its body is not built in): the caller declines the call.
  /// Otherwise the command's JSON value or its error text.
  std::optional<Outcome<nlohmann::json>> dispatch(const std::string& name, const nlohmann::json& args) const;

 private:
  CommandBodies bodies_;
  AppHandle app_;
};

/// The text with which the shell declines a name that no command answers to.
std::string commandNotFound(const std::string& name);

}  // namespace varu
