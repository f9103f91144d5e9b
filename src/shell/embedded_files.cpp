#include "shell/embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>

namespace varu {

const EmbeddedFile* findEmbedded(std::span<const EmbeddedFile> table, std::string_view name) {
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const EmbeddedFile& f, std::string_view n) { return f.name < n; });
  if (it == table.end() || it->name != name) return nullptr;
  return &*it;
}

std::optional<std::string> embeddedContent(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  std::size_t size = file.size;
  auto result = BrotliDecoderDecompress(file.compressedSize, embeddedBlob() + file.offset, &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.size) return std::nullopt;
  return out;
}

}  // namespace varu
