#pragma once
// The application context fixed at build time: configuration, access list,
// window icon and the embedded web application.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/outcome.h"
#include "lib/version_rule.h"
#include "shell/access_list.h"

namespace varu {

struct WindowSettings {
  std::string label;
  std::string url;
  std::string title;
  int width = 0;
  int height = 0;
  bool maximized = false;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string installMode;
};

struct AppConfig {
  std::string productName;
  std::string version;
  SemanticVersion semanticVersion;
  std::string identifier;
  WindowSettings mainWindow;
  UpdaterSettings updater;
};

struct AppContext {
  AppConfig config;
  AccessList access;
  std::string iconPng;  // the default window icon
};

Outcome<AppConfig> parseAppConfig(const nlohmann::json& json);

/// Reads the embedded configuration resources; the error says what is wrong.
Outcome<AppContext> buildAppContext();

}  // namespace varu
