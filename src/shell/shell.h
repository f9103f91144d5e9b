#pragma once
// The running shell: the web context, the windows, the bridge and the services
// the pages call through it.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/app_handle.h"
#include "lib/command_registry.h"
#include "platform/webview.h"
#include "shell/app_context.h"
#include "shell/bridge.h"
#include "shell/event_hub.h"
#include "sql/sql_service.h"
#include "updater/updater_service.h"

namespace varu {

class Shell {
 public:
  struct Options {
    bool automation = false;                           // test builds: a WebDriver session drives the views
    std::function<bool()> restart;                     // starts the program again; false when it could not
    std::shared_ptr<updater::UpdaterService> updater;  // none: its operations are refused
  };

  /// Adds the application commands, whose events go out through the handle.
  using CommandSet = std::function<void(CommandRegistry&, const AppHandle&)>;

  Shell(const AppContext& app, const CommandSet& commands, std::unique_ptr<SqlService> sql, Options options);

  /// Opens the configured window (or waits for the automation session to ask for
  /// it) and runs the event loop until the window `main` is closed. The error
  /// says why the window could not be opened.
  Outcome<Nothing> run();

  /// A second start of the program: bring `main` back.
  void onSecondInstance();

  /// Sends an event to every listening web view; any thread.
  AppHandle appHandle();

 private:
  Outcome<platform::WebWindow*> openMainWindow();
  void pageGone(platform::WebWindow& window);
  void callService(platform::WebWindow& caller, const std::string& service, const std::string& operation,
                   nlohmann::json args, ResponderPtr responder);
  void callUpdater(const std::string& operation, const nlohmann::json& args, ResponderPtr responder);
  void callSql(platform::WebWindow& caller, const std::string& operation, nlohmann::json args, ResponderPtr responder);
  Outcome<nlohmann::json> eventOperation(platform::WebWindow& caller, const std::string& operation,
                                         const nlohmann::json& args);
  Outcome<nlohmann::json> windowOperation(platform::WebWindow& caller, const std::string& operation,
                                          const nlohmann::json& args);
  Outcome<nlohmann::json> webviewOperation(platform::WebWindow& caller, const std::string& operation,
                                           const nlohmann::json& args);
  Outcome<nlohmann::json> appOperation(const std::string& operation);
  platform::WebWindow* target(platform::WebWindow& caller, const nlohmann::json& args);

  const AppContext& app_;
  Options options_;
  EventHub events_;
  CommandRegistry commands_;  // after events_: a running reader ends before the hub goes
  std::unique_ptr<SqlService> sql_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<platform::WebView> web_;
};

}  // namespace varu
