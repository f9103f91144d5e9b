#pragma once
// The application's own origin: the custom secure scheme its pages are served from.
#include <string>
#include <string_view>

namespace varu {

inline constexpr std::string_view kAppScheme = "varu";
inline constexpr std::string_view kAppOrigin = "varu://localhost";

/// True for a URI on the application's own origin.
bool isOwnUri(std::string_view uri);

/// A page of the application given relative to its origin ("index.html?display=1")
/// as a full URI; nothing for an absolute URI or a path that leaves the origin.
std::string appPageUri(std::string_view relative);

/// `uri` with the query parameter `name`=`value` added, the value percent-encoded
/// (everything but letters, digits and "-._~").
std::string withQueryParameter(std::string_view uri, std::string_view name, std::string_view value);

}  // namespace varu
