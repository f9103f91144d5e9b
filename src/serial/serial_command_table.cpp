// The serial port commands, as the page calls them.
#include "serial/serial_commands.h"

namespace varu::serial {

void addSerialCommands(CommandRegistry& registry) {
  registry.add("serial_ports", &listPorts);
  registry.add("serial_exchange", &exchange, arg::text("port"), arg::count<std::uint32_t>("baudRate"),
               arg::bytes("request"), arg::count<std::uint64_t>("timeoutMs"));
}

}  // namespace varu::serial
