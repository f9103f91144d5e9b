#pragma once
// The program's version and the rule that decides which releases the updater offers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varu {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string preRelease;  // after '-', empty when none
  std::string build;       // after '+', empty when none

  bool operator==(const SemanticVersion&) const = default;
};

/// "MAJOR.MINOR.PATCH[-pre][+build]"; nothing when the text is not such a version.
std::optional<SemanticVersion> parseVersion(std::string_view text);

/// True when the release is to be offered: whenever its version differs from the
/// running one in any of the five parts (lower versions too, so a rollback works).
bool updaterVersionComparator(const SemanticVersion& running, const SemanticVersion& release);

}  // namespace varu
