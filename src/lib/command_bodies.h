#pragma once
// The native bodies of the ten application commands, as the dispatcher calls them.
// A body left empty has not been built into this program: the dispatcher declines
// its name like an unknown command.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/app_handle.h"
#include "lib/outcome.h"

namespace varu {

using Bytes = std::vector<std::uint8_t>;

struct CommandBodies {
  std::function<Outcome<Nothing>(const std::string& host, std::uint16_t port, const Bytes& data,
                                 std::uint64_t timeoutMs)>
      printer_send_tcp;
  std::function<Outcome<Nothing>(const std::string& port, std::uint32_t baudRate, const Bytes& data)>
      printer_send_serial;
  std::function<Outcome<Nothing>(const std::string& name, const Bytes& data)> printer_send_windows;
  std::function<Outcome<std::vector<std::string>>()> serial_ports;
  std::function<Outcome<Bytes>(const std::string& port, std::uint32_t baudRate, const Bytes& request,
                               std::uint64_t timeoutMs)>
      serial_exchange;
  std::function<Outcome<Nothing>(const AppHandle& app, const std::string& port, std::uint32_t baudRate)>
      scanner_serial_start;
  std::function<Outcome<Nothing>()> scanner_serial_stop;
  std::function<Outcome<std::optional<std::string>>(const std::string& dir, const std::string& name)> tef_read;
  std::function<Outcome<Nothing>(const std::string& dir, const std::string& name, const std::string& content)>
      tef_write;
  std::function<Outcome<Nothing>(const std::string& dir, const std::string& name)> tef_remove;
};

/// The bodies built into this program (the device commands).
CommandBodies deviceCommandBodies();

}  // namespace varu
