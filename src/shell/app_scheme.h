#pragma once
// Serves the embedded web application on the application's own secure origin.
#include <webkit2/webkit2.h>

namespace varu {

/// Registers the scheme on `context` as secure and CORS-enabled.
void registerAppScheme(WebKitWebContext* context);

}  // namespace varu
