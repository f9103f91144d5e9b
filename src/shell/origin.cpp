#include "shell/origin.h"

namespace varu {

bool isOwnUri(std::string_view uri) {
  const std::string prefix = std::string(kAppOrigin) + "/";
  return uri.substr(0, prefix.size()) == prefix;
}

std::string appPageUri(std::string_view relative) {
  // A scheme ("https:", "javascript:") or a network path ("//host") leaves the origin.
  const auto colon = relative.find(':');
  const auto firstSeparator = relative.find_first_of("/?#");
  if (colon != std::string_view::npos && (firstSeparator == std::string_view::npos || colon < firstSeparator)) {
    return {};
  }
  if (relative.substr(0, 2) == "//" || relative.find('\\') != std::string_view::npos) return {};
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  return std::string(kAppOrigin) + "/" + std::string(relative);
}

}  // namespace varu
