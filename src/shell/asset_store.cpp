#include "shell/asset_store.h"

#include "shell/mime_types.h"

namespace varu {

std::optional<Asset> loadAsset(std::span<const EmbeddedFile> table, std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedFile* file = findEmbedded(table, path);
  if (!file) file = findEmbedded(table, "/index.html");
  if (!file) return std::nullopt;
  auto content = embeddedContent(*file);
  if (!content) return std::nullopt;
  return Asset{std::move(*content), mimeTypeFor(file->name)};
}

}  // namespace varu
