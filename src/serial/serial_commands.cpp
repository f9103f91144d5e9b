// The serial port commands.
#include "serial/serial_commands.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "platform/serial_port.h"

namespace varu::serial {
namespace {

constexpr std::chrono::milliseconds kReadTimeout{50};
// A write that makes no progress for this long fails instead of holding the program.
constexpr std::chrono::milliseconds kWriteStallTimeout{3000};
constexpr std::size_t kChunk = 64;
constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint64_t kLongestWaitMs = 24ULL * 60 * 60 * 1000;
// A reply is a few dozen bytes; a device that keeps sending without an end is not
// answering, and must not fill the memory while the time-out runs.
constexpr std::size_t kLongestReply = 64 * 1024;

}  // namespace

Outcome<std::vector<std::string>> listPorts() { return platform::listSerialPorts(); }

Outcome<Bytes> exchange(const std::string& port, std::uint32_t baudRate, const Bytes& request,
                        std::uint64_t timeoutMs) {
  using Result = Outcome<Bytes>;
  auto opened = platform::SerialPort::open(port, baudRate);
  if (!opened.ok()) return Result::failure("não foi possível abrir " + port + ": " + opened.error());
  platform::SerialPort& serial = opened.value();

  serial.discardInput();  // bytes sent before the request are not part of the reply
  if (auto written = serial.writeAll(request, kWriteStallTimeout); !written.ok()) {
    return Result::failure(written.error());
  }

  const auto start = std::chrono::steady_clock::now();
  const auto allowed = std::chrono::milliseconds(std::min(timeoutMs, kLongestWaitMs));
  Bytes reply;
  std::array<std::uint8_t, kChunk> chunk{};
  while (std::chrono::steady_clock::now() - start < allowed) {
    const platform::SerialRead read = serial.read(chunk.data(), chunk.size(), kReadTimeout);
    if (read.status == platform::SerialRead::Status::TimedOut) continue;
    if (read.status == platform::SerialRead::Status::Failed) return Result::failure(read.error);
    if (reply.size() + read.count > kLongestReply) {
      return Result::failure("a resposta do aparelho passou de " + std::to_string(kLongestReply / 1024) +
                             " KiB sem terminar");
    }
    const auto end = chunk.begin() + static_cast<std::ptrdiff_t>(read.count);
    reply.insert(reply.end(), chunk.begin(), end);
    // Every byte of the chunk is kept, those after the ETX included.
    if (std::find(chunk.begin(), end, kEtx) != end) break;
  }
  return Result::success(std::move(reply));
}

}  // namespace varu::serial
