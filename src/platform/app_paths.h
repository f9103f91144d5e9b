#pragma once
// The per-user folders of the application, named by its identifier.
#include <filesystem>
#include <string>
#include <string_view>

namespace varu::platform {

/// `path` with a leading "~/" read as the home folder of the user the program runs as;
/// any other path as it is.
std::string expandHomeFolder(const std::string& path);

/// The per-user configuration folder (where the local database lives).
std::filesystem::path userConfigFolder(std::string_view identifier);

/// The web view's data folder: WEBVIEW2_USER_DATA_FOLDER when set and not empty,
/// else the default profile under the user's local application-data folder.
std::filesystem::path webviewDataFolder(std::string_view identifier);

/// The folder for the single-instance guard's lock file and socket: XDG_RUNTIME_DIR,
/// else "varu-runtime" in the user's cache folder.
std::filesystem::path runtimeFolder();

}  // namespace varu::platform
