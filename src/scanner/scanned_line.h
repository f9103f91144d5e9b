#pragma once
// Turning the bytes of one line from a barcode reader into the text the page receives.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varu::scanner {

/// `bytes` as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string decodeUtf8Lossy(const std::vector<std::uint8_t>& bytes);

/// `text` without Unicode white space at either end.
std::string trimUnicodeSpace(const std::string& text);

/// The text of a scanned line (decoded, trimmed); nothing when only white space is left.
std::optional<std::string> scannedLineText(const std::vector<std::uint8_t>& bytes);

}  // namespace varu::scanner
