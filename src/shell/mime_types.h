#pragma once
// The Content-Type of an embedded file, from its extension.
#include <string_view>

namespace varu {

std::string_view mimeTypeFor(std::string_view path);

}  // namespace varu
