#pragma once
// The web application's files as the web views ask for them by URL path.
#include <span>
#include <string>
#include <string_view>

#include "shell/embedded_files.h"

namespace varu {

struct Asset {
  std::string content;
  std::string_view mimeType;
};

/// The file at `path` ("/assets/x.js"; query and fragment already removed); a
/// path with no file behind it answers the index page. Nothing when even that
/// is missing or damaged.
std::optional<Asset> loadAsset(std::span<const EmbeddedFile> table, std::string_view path);

}  // namespace varu
