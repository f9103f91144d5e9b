#pragma once
// The operator's texts for the system's error codes: what went wrong and what to check
// (the power, the cable, the paper, the address, the permission), in Portuguese. The
// system's own texts are English and say nothing of what to do.
#include <string>

namespace varu::platform {

/// The text for the system error `code` (an errno value on Linux).
std::string systemErrorText(int code);

/// The text for a failed host-name lookup: `code` is the resolver's answer, `systemCode`
/// the system error behind it when the resolver says the system failed.
std::string resolverErrorText(int code, int systemCode);

}  // namespace varu::platform
