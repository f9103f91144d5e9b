#pragma once
// The serial barcode reader: at most one thread that reads lines from a serial port and
// sends each as the event "varu-scanner", or "varu-scanner-erro" when the port fails.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "lib/app_handle.h"
#include "lib/command_registry.h"
#include "lib/outcome.h"

namespace varu::scanner {

class SerialReader {
 public:
  explicit SerialReader(AppHandle app);
  /// Tells the running reader to end and waits a bounded time for it to release its
  /// port, so that no line read afterwards reaches what the events are sent through.
  ~SerialReader();
  SerialReader(const SerialReader&) = delete;
  SerialReader& operator=(const SerialReader&) = delete;

  /// Replaces any running reader by a new one on `port`. The previous reader is told to end
  /// and, for a bounded time, waited for, so that it has released its port before this one opens.
  Outcome<Nothing> start(const std::string& port, std::uint32_t baudRate);

  /// Tells the running reader, if any, to end. Never fails.
  void stop();

  /// Tells the running reader to end and waits up to `bound` for its thread to close the port.
  /// Answers whether no reader thread is left.
  bool stopAndWait(std::chrono::milliseconds bound);

  struct State;

 private:
  std::shared_ptr<State> takeRunning();

  AppHandle app_;
  std::mutex lock_;
  std::shared_ptr<State> running_;  // the state of the latest reader, guarded by lock_
};

/// Adds scanner_serial_start and scanner_serial_stop, run by one reader that the
/// registry holds and that sends its events through `app`.
void addScannerCommands(CommandRegistry& registry, const AppHandle& app);

}  // namespace varu::scanner
