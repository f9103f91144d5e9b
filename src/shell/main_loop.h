#pragma once
// Handing work to the main (window) thread, where every GTK and WebKit call runs.
#include <functional>

namespace varu {

/// Queues `work` to run on the main loop. Safe from any thread.
void runOnMainLoop(std::function<void()> work);

/// True on the thread that runs the main loop.
bool onMainThread();

}  // namespace varu
