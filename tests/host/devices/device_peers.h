#pragma once
// Real peers for the device tests: pseudo-terminal pairs, a TCP listener on 127.0.0.1,
// temporary folders and an application handle that records its events.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lib/app_handle.h"

namespace varu::testing {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

/// A pseudo-terminal: the program opens `path()` as its serial port, the test plays the
/// device on the other end.
class PtyPair {
 public:
  PtyPair() {
    char name[256];
    if (::openpty(&device_, &port_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    path_ = name;
    termios tio{};
    ::tcgetattr(port_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(port_, TCSANOW, &tio);
    ::fcntl(device_, F_SETFL, ::fcntl(device_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() {
    closeDevice();
    if (port_ >= 0) ::close(port_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& path() const { return path_; }

  /// The device sends `bytes` and waits until they can be read on the program's side.
  void deviceSends(const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::write(device_, bytes.data() + sent, bytes.size() - sent);
      if (n > 0) sent += static_cast<std::size_t>(n);
      else pollFor(device_, POLLOUT, 1000);
    }
  }
  void deviceSends(const std::string& text) { deviceSends(bytesOf(text)); }

  /// Waits until the bytes the device sent are waiting on the port side.
  bool portHasInput(int timeoutMs = 1000) { return pollFor(port_, POLLIN, timeoutMs); }

  /// Everything the program wrote, collected until `count` bytes arrived or `timeoutMs` passed.
  Bytes deviceReceives(std::size_t count, int timeoutMs = 2000) {
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t chunk[4096];
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      const ssize_t n = ::read(device_, chunk, sizeof chunk);
      if (n > 0) got.insert(got.end(), chunk, chunk + n);
      else pollFor(device_, POLLIN, 20);
    }
    return got;
  }

  /// Unplugs the device: the port side sees a hang-up.
  void closeDevice() {
    if (device_ >= 0) ::close(device_);
    device_ = -1;
  }

  /// The test's own descriptor of the port side (kept open so the pair lives on).
  int portDescriptor() const { return port_; }

 private:
  static bool pollFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & events);
  }
  int device_ = -1;
  int port_ = -1;
  std::string path_;
};

/// A folder under the system's temporary folder, removed with its contents afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varu-devices-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

/// An application handle whose events are recorded for the test.
class RecordingApp {
 public:
  struct Event {
    std::string name;
    std::string payload;
    bool operator==(const Event&) const = default;
  };

  AppHandle handle() {
    AppHandle app;
    app.emit = [this](const std::string& name, const nlohmann::json& payload) {
      {
        std::lock_guard lock(mutex_);
        events_.push_back({name, payload.get<std::string>()});
      }
      changed_.notify_all();
    };
    return app;
  }

  /// Waits until at least `count` events arrived (or `bound` passed) and answers all so far.
  std::vector<Event> waitFor(std::size_t count, std::chrono::milliseconds bound = 2000ms) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, bound, [&] { return events_.size() >= count; });
    return events_;
  }

  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

/// A listening TCP socket on 127.0.0.1 with an ephemeral port.
class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 16, int receiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, backlog) != 0) {
      throw std::runtime_error("listen failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackListener() { ::close(fd_); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::uint16_t port() const { return port_; }

  /// Accepts one connection within `timeoutMs`; -1 when none came.
  int accept(int timeoutMs = 5000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

/// Reads everything from `fd` until the peer ends its side (or `timeoutMs` of silence).
inline Bytes readToEnd(int fd, int timeoutMs = 5000) {
  Bytes got;
  std::uint8_t chunk[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) break;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    got.insert(got.end(), chunk, chunk + n);
  }
  return got;
}

/// Reads exactly `count` bytes from `fd` (fewer when the peer ends first or `timeoutMs` of
/// silence passes), acknowledging each segment at once as it arrives.
inline Bytes readExactly(int fd, std::size_t count, int timeoutMs = 5000) {
  Bytes got;
  std::uint8_t chunk[65536];
  const int one = 1;
  while (got.size() < count) {
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) break;
    const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, count - got.size()), 0);
    if (n <= 0) break;
    got.insert(got.end(), chunk, chunk + n);
  }
  return got;
}

/// Accepts one connection on `listener` in the background and reads it to its end:
/// what a printer that takes the whole job received.
inline std::future<Bytes> receiveOneJob(LoopbackListener& listener) {
  return std::async(std::launch::async, [&listener] {
    const int fd = listener.accept();
    Bytes got = readToEnd(fd);
    ::close(fd);
    return got;
  });
}

/// A job of `size` bytes holding every byte value.
inline Bytes patternJob(std::size_t size) {
  Bytes job(size);
  for (std::size_t i = 0; i < size; ++i) job[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
  return job;
}

}  // namespace varu::testing
