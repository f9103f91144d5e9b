// A print job to a network printer's raw TCP port.
#include <algorithm>
#include <chrono>

#include "platform/tcp_socket.h"
#include "printer/printer_commands.h"

namespace varu::printer {

namespace {
// Larger waits are cut here so that deadline arithmetic cannot overflow.
constexpr std::uint64_t kLongestWaitMs = 24ULL * 60 * 60 * 1000;
}  // namespace

Outcome<Nothing> sendTcp(const std::string& host, std::uint16_t port, const Bytes& data, std::uint64_t timeoutMs) {
  using Result = Outcome<Nothing>;
  const std::string where = host + ":" + std::to_string(port);
  const auto timeout = std::chrono::milliseconds(std::min(timeoutMs, kLongestWaitMs));

  auto resolved = platform::resolveHost(host, port);
  if (!resolved.ok()) return Result::failure("endereço inválido " + where + ": " + resolved.error());
  if (resolved.value().empty()) return Result::failure("endereço não encontrado: " + host);

  // Only the first address is tried.
  auto connected = platform::TcpConnection::connect(resolved.value().front(), timeout);
  if (!connected.ok()) return Result::failure("impressora " + where + " não respondeu: " + connected.error());
  platform::TcpConnection& connection = connected.value();

  connection.setSendTimeout(timeout);  // without it the job is still sent
  if (auto sent = connection.sendAll(data); !sent.ok()) return sent;
  // The job is delivered once the printer has acknowledged every byte; nothing is read
  // and the printer may keep the connection open: close then, without waiting for it.
  return connection.closeWhenAcknowledged(timeout);
}

}  // namespace varu::printer
