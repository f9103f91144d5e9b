#pragma once
// An outgoing TCP connection with bounded waits, for raw network printers.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/outcome.h"

namespace varu::platform {

/// One resolved socket address, opaque to callers.
struct SocketAddress {
  std::vector<std::uint8_t> raw;  // the sockaddr bytes
  int family = 0;
};

/// Resolves `host` (an address literal is taken as it is). The error is the resolver's text;
/// success may hold no address at all.
Outcome<std::vector<SocketAddress>> resolveHost(const std::string& host, std::uint16_t port);

class TcpConnection {
 public:
  /// Connects to `address`, waiting at most `timeout`. The error is the system's text.
  static Outcome<TcpConnection> connect(const SocketAddress& address, std::chrono::milliseconds timeout);

  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;
  ~TcpConnection();

  /// Bounds each send by `timeout`. Answers false when the system refuses.
  bool setSendTimeout(std::chrono::milliseconds timeout);

  /// Sends every byte, retrying interrupted and partial sends. A peer that went away is an
  /// error, never a signal that ends the program.
  Outcome<Nothing> sendAll(const std::vector<std::uint8_t>& data);

  /// Waits until the peer has acknowledged every byte sent (the system's queue of sent
  /// but unacknowledged bytes is empty), for at most `timeout`, then closes the socket.
  /// Reads nothing and asks for no orderly shutdown. A reset that comes after every byte
  /// was acknowledged is no failure; bytes still unacknowledged when the peer resets or
  /// when `timeout` passes are (the system's text).
  Outcome<Nothing> closeWhenAcknowledged(std::chrono::milliseconds timeout);

 private:
  explicit TcpConnection(std::intptr_t handle) : handle_(handle) {}
  void close();
  std::intptr_t handle_;  // the system's socket
};

}  // namespace varu::platform
