#pragma once
// A serial port opened for this program alone: 8 data bits, no parity, 1 stop bit,
// no flow control, raw bytes. Every wait is bounded by a time-out given by the caller.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/outcome.h"

namespace varu::platform {

/// How one read on a serial port ended.
struct SerialRead {
  enum class Status {
    Data,      // `count` bytes were read (at least one)
    TimedOut,  // nothing arrived within the time-out
    Failed,    // the port failed (the device went away, for one): `error` says why
  };
  Status status = Status::TimedOut;
  std::size_t count = 0;
  std::string error;
};

class SerialPort {
 public:
  /// Opens `name` (see `serialDevicePath`) at `baudRate`. Refuses anything that is not a
  /// terminal and a port that another holder keeps; never creates or truncates a file.
  /// The error is the operator's text: a port the user may not open names the group
  /// that may.
  static Outcome<SerialPort> open(const std::string& name, std::uint32_t baudRate);

  SerialPort(SerialPort&& other) noexcept;
  SerialPort& operator=(SerialPort&& other) noexcept;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  ~SerialPort();

  /// Drops whatever waits in the input buffer.
  bool discardInput();

  /// Writes all of `data`. Fails when no byte could be written for `stallTimeout`
  /// (the bound is on lack of progress, so a long job at a low speed still goes through).
  Outcome<Nothing> writeAll(const std::vector<std::uint8_t>& data, std::chrono::milliseconds stallTimeout);

  /// Waits until every written byte has left the output buffer, failing after
  /// `stallTimeout` without progress.
  Outcome<Nothing> drain(std::chrono::milliseconds stallTimeout);

  /// Reads up to `capacity` bytes into `buffer`, waiting at most `timeout` for the first.
  /// A hang-up (the device unplugged, the other end of a pseudo-terminal closed) is a failure.
  SerialRead read(std::uint8_t* buffer, std::size_t capacity, std::chrono::milliseconds timeout);

  /// Releases the port at once; the destructor does the same.
  void close();

 private:
  explicit SerialPort(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

/// The device that the port name `name` stands for. On Linux a Windows name "COMn"
/// (n from 1 to 256) is the n-th built-in port, /dev/ttyS(n-1); another name without a
/// folder is a device under /dev ("ttyUSB0"); a path ("/dev/ttyUSB0", the stable
/// "/dev/serial/by-id/...") is used as it is.
std::string serialDevicePath(const std::string& name);

/// The operator's text for the port at `path` that the user may not open: it names the
/// group that owns the port (the one the user must join).
std::string serialPermissionText(const std::string& path);

/// The names of the serial ports the system knows, in its own order.
Outcome<std::vector<std::string>> listSerialPorts();

}  // namespace varu::platform
