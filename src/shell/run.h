#pragma once

namespace varu {

/// The program: start-up, the single-instance check, the window `main` and the
/// event loop. Answers the process exit code (0, or 101 for a failed start).
int run();

}  // namespace varu
