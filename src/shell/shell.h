#pragma once
// The running shell: the web context, the windows, the bridge and the services
// the pages call through it.
#include <functional>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "lib/command_bodies.h"
#include "lib/dispatcher.h"
#include "shell/app_context.h"
#include "shell/bridge.h"
#include "shell/event_hub.h"
#include "shell/windows.h"
#include "sql/sql_service.h"
#include "updater/updater_service.h"

namespace varu {

class Shell {
 public:
  struct Options {
    bool automation = false;            // test builds: a WebDriver session drives the views
    std::function<bool()> restart;      // starts the program again; false when it could not
    std::shared_ptr<updater::UpdaterService> updater;  // none: its operations are refused
  };

  Shell(const AppContext& app, CommandBodies bodies, std::unique_ptr<SqlService> sql, Options options);
  ~Shell();

  /// Opens the configured window (or waits for the automation session to ask for
  /// it) and runs the event loop until the window `main` is closed. The error
  /// says why the window could not be opened.
  Outcome<Nothing> run();

  /// A second start of the program: bring `main` back.
  void onSecondInstance();

  /// Sends an event to every listening web view; any thread.
  AppHandle appHandle();

 private:
  Outcome<AppWindow*> openMainWindow();
  void callService(AppWindow& caller, const std::string& service, const std::string& operation,
                   const nlohmann::json& args, ResponderPtr responder);
  void callUpdater(const std::string& operation, const nlohmann::json& args, ResponderPtr responder);
  void callSql(AppWindow& caller, const std::string& operation, const nlohmann::json& args, ResponderPtr responder);
  Outcome<nlohmann::json> eventOperation(AppWindow& caller, const std::string& operation, const nlohmann::json& args);
  Outcome<nlohmann::json> windowOperation(AppWindow& caller, const std::string& operation,
                                          const nlohmann::json& args);
  Outcome<nlohmann::json> webviewOperation(AppWindow& caller, const std::string& operation,
                                           const nlohmann::json& args);
  Outcome<nlohmann::json> appOperation(const std::string& operation);
  AppWindow* target(AppWindow& caller, const nlohmann::json& args);
#ifdef VARU_TEST_BUILD
  static void onAutomationStarted(WebKitWebContext* context, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* onAutomationCreateView(WebKitAutomationSession* session, gpointer self);
#endif

  const AppContext& app_;
  Options options_;
  EventHub events_;
  CommandDispatcher dispatcher_;
  std::unique_ptr<SqlService> sql_;
  WebKitWebContext* context_ = nullptr;
  std::unique_ptr<WindowManager> windows_;
  std::unique_ptr<Bridge> bridge_;
};

}  // namespace varu
