// The serial barcode reader commands, as the page calls them.
#include "scanner/serial_scanner.h"

namespace varu::scanner {

void addScannerCommands(CommandRegistry& registry, const AppHandle& app) {
  SerialReader& reader = registry.hold(std::make_unique<SerialReader>(app));
  registry.add(
      "scanner_serial_start",
      [&reader](const std::string& port, std::uint32_t baudRate) { return reader.start(port, baudRate); },
      arg::text("port"), arg::count<std::uint32_t>("baudRate"));
  registry.add("scanner_serial_stop", [&reader] {
    reader.stop();
    return Outcome<Nothing>::success({});
  });
}

}  // namespace varu::scanner
