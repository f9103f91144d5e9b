#include "platform/app_paths.h"

#include <unistd.h>

#include "platform/environment.h"

namespace varu::platform {

namespace {

std::filesystem::path homeFolder() {
  auto home = getEnv("HOME");
  if (home && !home->empty()) return *home;
  return "/";
}

// An XDG base folder: the variable when it holds an absolute path, else the default.
std::filesystem::path xdgFolder(const char* variable, const char* fallbackUnderHome) {
  auto value = getEnv(variable);
  if (value && !value->empty() && std::filesystem::path(*value).is_absolute()) return *value;
  return homeFolder() / fallbackUnderHome;
}

}  // namespace

std::filesystem::path userConfigFolder(std::string_view identifier) {
  return xdgFolder("XDG_CONFIG_HOME", ".config") / identifier;
}

std::filesystem::path webviewDataFolder(std::string_view identifier) {
  auto chosen = getEnv("WEBVIEW2_USER_DATA_FOLDER");
  if (chosen && !chosen->empty()) return *chosen;
  auto localAppData = getEnv("LOCALAPPDATA");
  std::filesystem::path base = localAppData && !localAppData->empty()
                                   ? std::filesystem::path(*localAppData)
                                   : xdgFolder("XDG_DATA_HOME", ".local/share");
  return base / identifier / "EBWebView";
}

std::filesystem::path runtimeFolder() {
  auto runtime = getEnv("XDG_RUNTIME_DIR");
  if (runtime && !runtime->empty() && std::filesystem::path(*runtime).is_absolute()) return *runtime;
  // No session runtime folder: one of our own per user under the temporary folder.
  return std::filesystem::temp_directory_path() / ("varu-runtime-" + std::to_string(getuid()));
}

}  // namespace varu::platform
