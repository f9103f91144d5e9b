#include "lib/arguments.h"

#include <cmath>
#include <limits>

namespace varu {

namespace {

std::string typeName(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::number_float:
      return "a number";
    default:
      return "an integer";
  }
}

std::string countExpectation(std::uint64_t max) { return "expected an integer from 0 to " + std::to_string(max); }

// 2^64 as a double: every double below it that is integral fits in 64 bits.
constexpr double kTwoTo64 = 18446744073709551616.0;

}  // namespace

Outcome<std::string> readText(const nlohmann::json& value) {
  if (!value.is_string())
    return Outcome<std::string>::failure("invalid type: " + typeName(value) + ", expected a string");
  return Outcome<std::string>::success(value.get<std::string>());
}

Outcome<std::uint64_t> readCount(const nlohmann::json& value, std::uint64_t max) {
  using Result = Outcome<std::uint64_t>;
  if (value.is_number_integer()) {
    const bool negative = !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
    if (negative || value.get<std::uint64_t>() > max) {
      return Result::failure("invalid value: " + value.dump() + ", " + countExpectation(max));
    }
    return Result::success(value.get<std::uint64_t>());
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d) || d < 0 || d >= kTwoTo64 || std::trunc(d) != d) {
      return Result::failure("invalid value: " + value.dump() + ", " + countExpectation(max));
    }
    const auto n = static_cast<std::uint64_t>(d);
    if (n > max) return Result::failure("invalid value: " + value.dump() + ", " + countExpectation(max));
    return Result::success(n);
  }
  return Result::failure("invalid type: " + typeName(value) + ", " + countExpectation(max));
}

Outcome<std::vector<std::uint8_t>> readBytes(const nlohmann::json& value) {
  using Result = Outcome<std::vector<std::uint8_t>>;
  if (!value.is_array()) return Result::failure("invalid type: " + typeName(value) + ", expected an array of bytes");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto element = readCount(value[i], 255);
    if (!element.ok()) return Result::failure("element " + std::to_string(i) + ": " + element.error());
    bytes.push_back(static_cast<std::uint8_t>(element.value()));
  }
  return Result::success(std::move(bytes));
}

}  // namespace varu
