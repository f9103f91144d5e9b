#include "lib/command_bodies.h"

#include "platform/spooler.h"
#include "printer/printer_commands.h"
#include "scanner/serial_scanner.h"
#include "serial/serial_commands.h"
#include "tef/tef_files.h"

namespace varu {

CommandBodies deviceCommandBodies() {
  CommandBodies bodies;
  bodies.printer_send_tcp = printer::sendTcp;
  bodies.printer_send_serial = printer::sendSerial;
  bodies.printer_send_windows = [spooler = platform::systemSpooler()](const std::string& name, const Bytes& data) {
    return printer::sendSpooler(*spooler, name, data);
  };
  bodies.serial_ports = serial::listPorts;
  bodies.serial_exchange = serial::exchange;
  bodies.scanner_serial_start = scanner::startSerialReader;
  bodies.scanner_serial_stop = [] {
    scanner::stopSerialReader();
    return Outcome<Nothing>::success({});
  };
  bodies.tef_read = tef::readTefFile;
  bodies.tef_write = tef::writeTefFile;
  bodies.tef_remove = tef::removeTefFile;
  return bodies;
}

}  // namespace varu
