#pragma once
// The files built into the executable: the web application's build output
// (served to the web views) and the configuration resources, Brotli-compressed
// in one blob. The tables are generated at build time and sorted by name.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varu {

struct EmbeddedFile {
  std::string_view name;  // URL path ("/index.html") or resource name ("app.json")
  std::size_t offset;
  std::size_t compressedSize;
  std::size_t size;
};

std::span<const EmbeddedFile> embeddedAssets();
std::span<const EmbeddedFile> embeddedResources();
const std::uint8_t* embeddedBlob();

/// The entry named `name` in a sorted table, or nullptr.
const EmbeddedFile* findEmbedded(std::span<const EmbeddedFile> table, std::string_view name);
/// The file's content, decompressed; nothing when the data is damaged.
std::optional<std::string> embeddedContent(const EmbeddedFile& file);

}  // namespace varu
