#pragma once
// Serves the embedded web application on the application's own secure origin.
#include <optional>
#include <string>

#include "platform/webview.h"

namespace varu {

/// The embedded file for a request's decoded path (a query or fragment left in it is
/// cut off); unknown paths answer the index page. Nothing when even that is missing.
std::optional<platform::SchemeResponse> serveAppFile(std::string path);

}  // namespace varu
