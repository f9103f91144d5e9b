#include "shell/capture_rule.h"

#include "shell/origin.h"

namespace varu {

bool captureAllowed(std::string_view windowLabel, std::string_view mainLabel, std::string_view pageUri,
                    const platform::CaptureRequest& request) {
  const bool cameraOnly = request.camera && !request.microphone && !request.screen;
  return cameraOnly && windowLabel == mainLabel && isOwnUri(pageUri);
}

}  // namespace varu
