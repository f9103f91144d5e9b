#include "shell/app_scheme.h"

#include "shell/asset_store.h"

namespace varu {

std::optional<platform::SchemeResponse> serveAppFile(std::string path) {
  if (auto cut = path.find_first_of("?#"); cut != std::string::npos) path.resize(cut);
  auto asset = loadAsset(embeddedAssets(), path);
  if (!asset) return std::nullopt;
  return platform::SchemeResponse{std::move(asset->content), std::string(asset->mimeType)};
}

}  // namespace varu
