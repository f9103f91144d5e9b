#pragma once
// The three ways a finished print job reaches a printer. Each sends the bytes exactly as
// given and answers nothing or one error text.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/command_registry.h"
#include "lib/outcome.h"
#include "platform/spooler.h"

namespace varu::printer {

using Bytes = std::vector<std::uint8_t>;

/// To a network printer's raw TCP port.
Outcome<Nothing> sendTcp(const std::string& host, std::uint16_t port, const Bytes& data, std::uint64_t timeoutMs);

/// To a printer on a serial port.
Outcome<Nothing> sendSerial(const std::string& port, std::uint32_t baudRate, const Bytes& data);

/// To a queue of the system print spooler, as one raw document named "Varu PDV".
Outcome<Nothing> sendSpooler(platform::Spooler& spooler, const std::string& name, const Bytes& data);

/// Adds printer_send_tcp, printer_send_serial and printer_send_windows.
void addPrinterCommands(CommandRegistry& registry);

}  // namespace varu::printer
