#pragma once
// Raw access to serial ports for the page: the list of ports, and one request with its reply.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/command_registry.h"
#include "lib/outcome.h"

namespace varu::serial {

using Bytes = std::vector<std::uint8_t>;

/// The names of the system's serial ports.
Outcome<std::vector<std::string>> listPorts();

/// Sends `request` on `port` and collects the reply until it holds an ETX (0x03) or
/// `timeoutMs` has passed. Reaching the deadline is no error: the answer is what arrived.
Outcome<Bytes> exchange(const std::string& port, std::uint32_t baudRate, const Bytes& request, std::uint64_t timeoutMs);

/// Adds serial_ports and serial_exchange.
void addSerialCommands(CommandRegistry& registry);

}  // namespace varu::serial
