// A print job to a printer on a serial port.
#include <chrono>

#include "platform/serial_port.h"
#include "printer/printer_commands.h"

namespace varu::printer {

namespace {
// How long the port may make no progress before the job fails. A long job at a low
// speed (a receipt with a logo at 9600 baud) takes longer than this as a whole.
constexpr std::chrono::milliseconds kStallTimeout{3000};
}  // namespace

Outcome<Nothing> sendSerial(const std::string& port, std::uint32_t baudRate, const Bytes& data) {
  auto opened = platform::SerialPort::open(port, baudRate);
  if (!opened.ok()) return Outcome<Nothing>::failure("não foi possível abrir " + port + ": " + opened.error());
  platform::SerialPort& serial = opened.value();  // closed on every path when it goes out of scope
  if (auto written = serial.writeAll(data, kStallTimeout); !written.ok()) return written;
  return serial.drain(kStallTimeout);
}

}  // namespace varu::printer
