#pragma once
// Which page may capture what: the camera reader of the window `main` reads codes with
// the camera; nothing of the program records sound or the screen.
#include <string_view>

#include "platform/webview.h"

namespace varu {

/// True when the page at `pageUri` in the window `windowLabel` may have `request`:
/// the camera alone, asked by a page of the application's own origin in the window
/// `mainLabel`. A request that also asks for the microphone or the screen is refused whole.
bool captureAllowed(std::string_view windowLabel, std::string_view mainLabel, std::string_view pageUri,
                    const platform::CaptureRequest& request);

}  // namespace varu
