#include "commands/device_commands.h"

#include "printer/printer_commands.h"
#include "scanner/serial_scanner.h"
#include "serial/serial_commands.h"
#include "tef/tef_files.h"

namespace varu {

void addDeviceCommands(CommandRegistry& registry, const AppHandle& app) {
  printer::addPrinterCommands(registry);
  serial::addSerialCommands(registry);
  scanner::addScannerCommands(registry, app);
  tef::addTefCommands(registry);
}

}  // namespace varu
