#pragma once
// Reading one application command's arguments out of its JSON object, by key and
// type. Each reader answers the native value or the reason it was refused.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/outcome.h"

namespace varu {

/// A JSON string.
Outcome<std::string> readText(const nlohmann::json& value);
/// A JSON array whose every element is an integer 0-255.
Outcome<std::vector<std::uint8_t>> readBytes(const nlohmann::json& value);
/// A JSON integer from 0 to `max`.
Outcome<std::uint64_t> readCount(const nlohmann::json& value, std::uint64_t max);

}  // namespace varu
