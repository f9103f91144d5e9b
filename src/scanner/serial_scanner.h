#pragma once
// The serial barcode reader: at most one thread that reads lines from a serial port and
// sends each as the event "varu-scanner", or "varu-scanner-erro" when the port fails.
#include <chrono>
#include <cstdint>
#include <string>

#include "lib/app_handle.h"
#include "lib/outcome.h"

namespace varu::scanner {

/// Replaces any running reader by a new one on `port`. The previous reader is told to end
/// and, for a bounded time, waited for, so that it has released its port before this one opens.
Outcome<Nothing> startSerialReader(const AppHandle& app, const std::string& port, std::uint32_t baudRate);

/// Tells the running reader, if any, to end. Never fails.
void stopSerialReader();

/// Tells the running reader to end and waits up to `bound` for its thread to close the port.
/// Answers whether no reader thread is left.
bool stopSerialReaderAndWait(std::chrono::milliseconds bound);

}  // namespace varu::scanner
