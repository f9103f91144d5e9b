// The printer commands, as the page calls them.
#include "platform/spooler.h"
#include "printer/printer_commands.h"

namespace varu::printer {

void addPrinterCommands(CommandRegistry& registry) {
  registry.add("printer_send_tcp", &sendTcp, arg::text("host"), arg::count<std::uint16_t>("port"), arg::bytes("data"),
               arg::count<std::uint64_t>("timeoutMs"));
  registry.add("printer_send_serial", &sendSerial, arg::text("port"), arg::count<std::uint32_t>("baudRate"),
               arg::bytes("data"));
  registry.add(
      "printer_send_windows",
      [spooler = platform::systemSpooler()](const std::string& name, const Bytes& data) {
        return sendSpooler(*spooler, name, data);
      },
      arg::text("name"), arg::bytes("data"));
}

}  // namespace varu::printer
