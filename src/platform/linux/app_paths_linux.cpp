#include "platform/app_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/environment.h"

namespace varu::platform {

namespace {

// HOME, else the home folder the user database gives.
std::filesystem::path homeFolder() {
  auto home = getEnv("HOME");
  if (home && !home->empty()) return *home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return "/";
}

// An XDG base folder: the variable when it holds an absolute path, else the default.
std::filesystem::path xdgFolder(const char* variable, const char* fallbackUnderHome) {
  auto value = getEnv(variable);
  if (value && !value->empty() && std::filesystem::path(*value).is_absolute()) return *value;
  return homeFolder() / fallbackUnderHome;
}

}  // namespace

std::string expandHomeFolder(const std::string& path) {
  if (!path.starts_with("~/")) return path;
  return (homeFolder() / path.substr(2)).string();
}

std::filesystem::path userConfigFolder(std::string_view identifier) {
  return xdgFolder("XDG_CONFIG_HOME", ".config") / identifier;
}

std::filesystem::path webviewDataFolder(std::string_view identifier) {
  auto chosen = getEnv("WEBVIEW2_USER_DATA_FOLDER");
  if (chosen && !chosen->empty()) return *chosen;
  auto localAppData = getEnv("LOCALAPPDATA");
  std::filesystem::path base = localAppData && !localAppData->empty() ? std::filesystem::path(*localAppData)
                                                                      : xdgFolder("XDG_DATA_HOME", ".local/share");
  return base / identifier / "EBWebView";
}

std::filesystem::path runtimeFolder() {
  auto runtime = getEnv("XDG_RUNTIME_DIR");
  if (runtime && !runtime->empty() && std::filesystem::path(*runtime).is_absolute()) return *runtime;
  // No session runtime folder: one of our own under the user's cache folder, which
  // another user cannot make in advance (a fixed name in the shared temporary folder
  // could be taken by anyone first).
  return xdgFolder("XDG_CACHE_HOME", ".cache") / "varu-runtime";
}

}  // namespace varu::platform
