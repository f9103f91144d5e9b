#include "shell/run.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <optional>

#include "lib/command_bodies.h"
#include "lib/elevated_profile.h"
#include "platform/app_paths.h"
#include "platform/big_stack_thread.h"
#include "platform/elevation.h"
#include "platform/environment.h"
#include "shell/app_context.h"
#include "shell/process_restart.h"
#include "shell/shell.h"
#include "shell/single_instance.h"

namespace varu {

namespace {

constexpr int kFailedStart = 101;
constexpr std::size_t kContextStack = 8 * 1024 * 1024;
constexpr unsigned kForwardWaitMs = 10000;

int failedStart(const std::string& description) {
  std::cerr << "erro ao iniciar o Varu PDV: " << description << std::endl;
  return kFailedStart;
}

// Automation (WebDriver) exists only in test builds, and only when asked for.
bool automationRequested() {
#ifdef VARU_TEST_BUILD
  return platform::getEnv("VARU_AUTOMATION") == std::optional<std::string>("1");
#else
  return false;
#endif
}

std::string currentFolder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

}  // namespace

int run() {
  // 1. An elevated run keeps a web-view profile of its own.
  const ProfileEnvironment env{platform::isUserAnAdmin(), platform::getEnv("WEBVIEW2_USER_DATA_FOLDER"),
                               platform::getEnv("LOCALAPPDATA")};
  if (auto folder = elevatedWebviewFolder(env, VARU_APP_IDENTIFIER)) {
    if (!platform::setEnv("WEBVIEW2_USER_DATA_FOLDER", *folder)) {
      std::cerr << "unable to set WEBVIEW2_USER_DATA_FOLDER" << std::endl;
      return kFailedStart;
    }
  }
  const bool automation = automationRequested();
  if (!automation) {
    // These open a remote inspector port: never outside an automated test run.
    platform::unsetEnv("WEBKIT_INSPECTOR_SERVER");
    platform::unsetEnv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }

  // 2-4. The program's services, in their order: the single-instance guard, the
  // SQL service, the process service (restart), the updater (not built in this
  // program: its operations are refused), then the command bodies.
  Shell* shell = nullptr;
  SingleInstanceGuard guard(platform::runtimeFolder(), VARU_APP_IDENTIFIER,
                            [&shell](const std::string&, const std::vector<std::string>&) {
                              if (shell) shell->onSecondInstance();
                            });
  // The new process must find the guard free; if it cannot start, this run
  // takes the guard back and goes on.
  auto restart = [&guard] {
    guard.release();
    if (!startNewProcess()) {
      guard.start();
      return false;
    }
    gtk_main_quit();
    return true;
  };
  CommandBodies bodies = deviceCommandBodies();

  // 5. The application context, built on a thread with an 8 MiB stack.
  std::optional<Outcome<AppContext>> built;
  if (!platform::runOnThreadWithStack(kContextStack, [&built] { built = buildAppContext(); })) {
    std::cerr << "unable to create thread with 8MiB stack" << std::endl;
    return kFailedStart;
  }
  if (!built || !built->ok()) {
    std::cerr << "the generated application context failed during creation: "
              << (built ? built->error() : std::string("no result")) << std::endl;
    return kFailedStart;
  }
  const AppContext& app = built->value();

  // 6. The guard acts before anything else: a second start hands over and ends.
  switch (guard.start()) {
    case SingleInstanceGuard::Role::Second: {
      auto args = ownCommandLine();
      if (!args.empty()) args.erase(args.begin());
      guard.forward(currentFolder(), args, kForwardWaitMs);
      return 0;
    }
    case SingleInstanceGuard::Role::Failed:
      return failedStart(guard.error());
    case SingleInstanceGuard::Role::First:
      break;
  }
  if (!gtk_init_check(nullptr, nullptr)) return failedStart("não foi possível abrir a tela (display)");

  auto sql = std::make_unique<SqlService>(platform::userConfigFolder(app.config.identifier));
  Shell running(app, std::move(bodies), std::move(sql), Shell::Options{automation, restart});
  shell = &running;
  auto ran = running.run();
  shell = nullptr;
  if (!ran.ok()) return failedStart(ran.error());
  return 0;
}

}  // namespace varu
