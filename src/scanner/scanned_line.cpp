// Decoding and trimming of scanned lines.
#include "scanner/scanned_line.h"

#include <array>
#include <string_view>

namespace varu::scanner {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// For a lead byte: how many continuation bytes follow and the range the first one must
// fall in (which rules out overlong forms, surrogates and values above U+10FFFF).
struct Lead {
  int continuation;
  std::uint8_t low;
  std::uint8_t high;
};

Lead leadOf(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  if (b == 0xED) return {2, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};
}

// Unicode White_Space characters, in UTF-8.
constexpr std::array<std::string_view, 25> kSpaces = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

std::size_t spaceAtStart(std::string_view text) {
  for (auto space : kSpaces) {
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

std::size_t spaceAtEnd(std::string_view text) {
  for (auto space : kSpaces) {
    if (text.ends_with(space)) return space.size();
  }
  return 0;
}

}  // namespace

std::string decodeUtf8Lossy(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      text.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const Lead lead = leadOf(b);
    // The longest valid beginning of a sequence becomes one replacement character.
    std::size_t next = i + 1;
    bool complete = lead.continuation > 0;
    for (int k = 0; k < lead.continuation; ++k, ++next) {
      const std::uint8_t low = k == 0 ? lead.low : 0x80;
      const std::uint8_t high = k == 0 ? lead.high : 0xBF;
      if (next >= bytes.size() || bytes[next] < low || bytes[next] > high) {
        complete = false;
        break;
      }
    }
    if (complete) {
      text.append(reinterpret_cast<const char*>(bytes.data() + i), next - i);
    } else {
      text.append(kReplacement);
    }
    i = next;
  }
  return text;
}

std::string trimUnicodeSpace(const std::string& text) {
  std::string_view view = text;
  while (std::size_t n = spaceAtStart(view)) view.remove_prefix(n);
  while (std::size_t n = spaceAtEnd(view)) view.remove_suffix(n);
  return std::string(view);
}

std::optional<std::string> scannedLineText(const std::vector<std::uint8_t>& bytes) {
  std::string text = trimUnicodeSpace(decodeUtf8Lossy(bytes));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace varu::scanner
