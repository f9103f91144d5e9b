#pragma once
// Parsing JSON that comes from outside (a page, another process) without letting its
// nesting run the program out of stack: copying, comparing or writing a JSON value
// recurses once per level.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/outcome.h"

namespace varu {

/// The deepest nesting of arrays and objects that a message may have. The program's own
/// messages use fewer than ten levels.
inline constexpr std::size_t kMaxJsonDepth = 64;

/// How deep arrays and objects nest in `text`, counting no further than `limit + 1`.
/// Brackets inside strings do not count. Meaningful for valid JSON only.
std::size_t jsonNestingDepth(std::string_view text, std::size_t limit = kMaxJsonDepth);

/// `text` parsed as JSON. Refused, before anything is built, when it nests deeper than
/// `maxDepth`; refused when it is not JSON.
Outcome<nlohmann::json> parseBoundedJson(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

/// The refusal of a message nested deeper than `maxDepth`.
std::string tooDeeplyNested(std::size_t maxDepth);

}  // namespace varu
