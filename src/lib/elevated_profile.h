#pragma once
// The web-view profile of an elevated run: an administrator's run keeps a
// profile folder of its own instead of sharing the user's.
#include <optional>
#include <string>
#include <string_view>

namespace varu {

/// What the environment holds of the two variables the rule reads (absent when
/// unset; a variable set to the empty text is present).
struct ProfileEnvironment {
  bool isAdmin = false;
  std::optional<std::string> webviewUserDataFolder;  // WEBVIEW2_USER_DATA_FOLDER
  std::optional<std::string> localAppData;           // LOCALAPPDATA
};

/// The value WEBVIEW2_USER_DATA_FOLDER is to take, or nothing when the
/// environment stays as it is.
std::optional<std::string> elevatedWebviewFolder(const ProfileEnvironment& env, std::string_view identifier);

}  // namespace varu
