// TCP client sockets on Linux.
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/system_error.h"
#include "platform/tcp_socket.h"

namespace varu::platform {
namespace {

int remainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, 1'000'000'000));
}

}  // namespace

Outcome<std::vector<SocketAddress>> resolveHost(const std::string& host, std::uint16_t port) {
  using Result = Outcome<std::vector<SocketAddress>>;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  // A name with a NUL inside would be cut short by the resolver: it names no host.
  if (host.find('\0') != std::string::npos) return Result::failure(resolverErrorText(EAI_NONAME, 0));
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) return Result::failure(resolverErrorText(rc, errno));
  std::vector<SocketAddress> addresses;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(a->ai_addr);
    addresses.push_back({std::vector<std::uint8_t>(bytes, bytes + a->ai_addrlen), a->ai_family});
  }
  ::freeaddrinfo(found);
  return Result::success(std::move(addresses));
}

Outcome<TcpConnection> TcpConnection::connect(const SocketAddress& address, std::chrono::milliseconds timeout) {
  using Result = Outcome<TcpConnection>;
  const int fd = ::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) return Result::failure(systemErrorText(errno));
  TcpConnection connection(fd);
  const auto* sa = reinterpret_cast<const sockaddr*>(address.raw.data());
  if (::connect(fd, sa, static_cast<socklen_t>(address.raw.size())) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return Result::failure(systemErrorText(errno));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      pollfd p{fd, POLLOUT, 0};
      const int n = ::poll(&p, 1, remainingMs(deadline));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Result::failure(systemErrorText(errno));
      if (n == 0) return Result::failure(systemErrorText(ETIMEDOUT));
      break;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return Result::failure(systemErrorText(errno));
    if (error != 0) return Result::failure(systemErrorText(error));
  }
  // Blocking from here on, with the send time-out bounding each send.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return Result::failure(systemErrorText(errno));
  return Result::success(std::move(connection));
}

TcpConnection::TcpConnection(TcpConnection&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

TcpConnection::~TcpConnection() { close(); }

void TcpConnection::close() {
  if (handle_ >= 0) {
    ::close(static_cast<int>(handle_));
    handle_ = -1;
  }
}

bool TcpConnection::setSendTimeout(std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  // A zero timeval would mean "no time-out"; the smallest real one stands in for it.
  if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;
  return ::setsockopt(static_cast<int>(handle_), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

Outcome<Nothing> TcpConnection::sendAll(const std::vector<std::uint8_t>& data) {
  const int fd = static_cast<int>(handle_);
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return Outcome<Nothing>::failure(systemErrorText(EPIPE));
    // The send time-out shows as EAGAIN; say what it is.
    const int error = (errno == EAGAIN || errno == EWOULDBLOCK) ? ETIMEDOUT : errno;
    return Outcome<Nothing>::failure(systemErrorText(error));
  }
  return Outcome<Nothing>::success({});
}

Outcome<Nothing> TcpConnection::closeWhenAcknowledged(std::chrono::milliseconds timeout) {
  // Linux has no event for "all acknowledged": look at the queue every few milliseconds.
  // SIOCOUTQ counts the bytes written but not yet acknowledged, and keeps counting them
  // after a reset (which discards them), so zero means the peer has taken everything.
  constexpr int kLookEveryMs = 5;
  const int fd = static_cast<int>(handle_);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int unacknowledged = 0;
    if (::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0) return Outcome<Nothing>::failure(systemErrorText(errno));
    if (unacknowledged == 0) break;
    const int left = remainingMs(deadline);
    if (left == 0) return Outcome<Nothing>::failure(systemErrorText(ETIMEDOUT));
    // No events asked for: poll wakes early only for an error or a hang-up (a reset).
    pollfd p{fd, 0, 0};
    const int ready = ::poll(&p, 1, std::min(left, kLookEveryMs));
    if (ready < 0 && errno != EINTR) return Outcome<Nothing>::failure(systemErrorText(errno));
    if (ready > 0 && (p.revents & (POLLERR | POLLHUP)) != 0) {
      if (::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0) break;
      int error = 0;
      socklen_t length = sizeof error;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
      return Outcome<Nothing>::failure(systemErrorText(error != 0 ? error : ECONNRESET));
    }
  }
  close();
  return Outcome<Nothing>::success({});
}

}  // namespace varu::platform
