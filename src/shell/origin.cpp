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

std::string withQueryParameter(std::string_view uri, std::string_view name, std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(uri);
  const auto hash = out.find('#');
  std::string fragment = hash == std::string::npos ? std::string() : out.substr(hash);
  if (hash != std::string::npos) out.erase(hash);
  out += out.find('?') == std::string::npos ? '?' : '&';
  out += name;
  out += '=';
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out + fragment;
}

}  // namespace varu
