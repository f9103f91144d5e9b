#include "lib/elevated_profile.h"

#include <filesystem>

namespace varu {

std::optional<std::string> elevatedWebviewFolder(const ProfileEnvironment& env, std::string_view identifier) {
  if (!env.isAdmin || env.webviewUserDataFolder || !env.localAppData) return std::nullopt;
  return (std::filesystem::path(*env.localAppData) / identifier / "EBWebView-admin").string();
}

}  // namespace varu
