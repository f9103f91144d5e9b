#pragma once
// Time-outs given in milliseconds as 64-bit counts, turned into clock values
// without overflowing: a huge count means "as long as the clock can say".
#include <chrono>
#include <cstdint>

namespace varu {

/// `ms` as a duration of the steady clock, capped at its largest value.
inline std::chrono::steady_clock::duration saturatingMillis(std::uint64_t ms) {
  using Duration = std::chrono::steady_clock::duration;
  constexpr auto maxMs = std::chrono::duration_cast<std::chrono::milliseconds>(Duration::max()).count();
  if (ms >= static_cast<std::uint64_t>(maxMs)) return Duration::max();
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms));
}

/// The moment `ms` milliseconds after `start`, capped at the clock's last moment.
inline std::chrono::steady_clock::time_point deadlineAfter(std::chrono::steady_clock::time_point start,
                                                            std::uint64_t ms) {
  const auto span = saturatingMillis(ms);
  if (span > std::chrono::steady_clock::time_point::max() - start) return std::chrono::steady_clock::time_point::max();
  return start + span;
}

}  // namespace varu
