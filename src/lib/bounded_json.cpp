#include "lib/bounded_json.h"

namespace varu {

std::size_t jsonNestingDepth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return deepest;
        }
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

std::string tooDeeplyNested(std::size_t maxDepth) {
  return "mensagem inválida: listas e objetos aninhados em mais de " + std::to_string(maxDepth) + " níveis";
}

Outcome<nlohmann::json> parseBoundedJson(std::string_view text, std::size_t maxDepth) {
  using Result = Outcome<nlohmann::json>;
  // JSON text never holds a NUL byte, and the parser would take one for the end of input.
  if (text.find('\0') != std::string_view::npos) return Result::failure("mensagem inválida");
  if (jsonNestingDepth(text, maxDepth) > maxDepth) return Result::failure(tooDeeplyNested(maxDepth));
  nlohmann::json parsed = nlohmann::json::parse(text.data(), text.data() + text.size(), nullptr, false);
  if (parsed.is_discarded()) return Result::failure("mensagem inválida");
  return Result::success(std::move(parsed));
}

}  // namespace varu
