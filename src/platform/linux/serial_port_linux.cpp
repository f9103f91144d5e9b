// Serial ports on Linux: termios in raw mode, an exclusive flock, and poll() for every
// wait so that each one is bounded.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/serial_port.h"
#include "platform/system_error.h"

namespace varu::platform {
namespace {

constexpr std::intptr_t kClosed = -1;

// The number n of a Windows port name "COMn" (1 to 256), else 0.
int windowsPortNumber(const std::string& name) {
  if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, "COM") != 0) return 0;
  int number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    number = number * 10 + (name[i] - '0');
  }
  return name[3] != '0' && number <= 256 ? number : 0;
}

// The name of the group that owns `path`, where the system says.
std::string owningGroup(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->gr_name ? found->gr_name : "";
}

bool speedConstant(std::uint32_t baudRate, speed_t& speed) {
  static constexpr std::pair<std::uint32_t, speed_t> kSpeeds[] = {
      {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
      {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
      {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
      {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
      {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
      {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
  };
  for (const auto& [rate, constant] : kSpeeds) {
    if (rate == baudRate) {
      speed = constant;
      return true;
    }
  }
  return false;
}

// Waits for `events` on `fd` up to `timeout`, retrying after signals.
// Answers poll's revents, 0 on time-out, -1 with errno set on failure.
int waitFor(int fd, short events, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n;
    return p.revents;
  }
}

const char* const kHangUp = "a porta serial foi desconectada";
const char* const kStalled = "tempo esgotado na porta serial: confira se o aparelho está ligado, com papel, e o cabo";

}  // namespace

// The user is not in the group that owns serial ports ("dialout" on Debian and Ubuntu,
// "uucp" on some others).
std::string serialPermissionText(const std::string& path) {
  std::string groupName = owningGroup(path);
  if (groupName.empty() || groupName == "root") groupName = "dialout";
  return "sem permissão para usar a porta: o usuário do caixa precisa estar no grupo " + groupName +
         " (sudo usermod -aG " + groupName + " <usuário>; depois, saia e entre de novo na sessão)";
}

std::string serialDevicePath(const std::string& name) {
  if (const int number = windowsPortNumber(name); number > 0) return "/dev/ttyS" + std::to_string(number - 1);
  return name.find('/') == std::string::npos ? "/dev/" + name : name;
}

Outcome<SerialPort> SerialPort::open(const std::string& name, std::uint32_t baudRate) {
  using Result = Outcome<SerialPort>;
  if (name.empty() || name.find('\0') != std::string::npos) return Result::failure(systemErrorText(ENOENT));
  speed_t speed;
  if (!speedConstant(baudRate, speed)) return Result::failure("velocidade não suportada: " + std::to_string(baudRate));

  // No O_CREAT and no O_TRUNC: a wrong name must never make or empty a file.
  const std::string path = serialDevicePath(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EPERM)) return Result::failure(serialPermissionText(path));
  if (fd < 0) return Result::failure(systemErrorText(errno));
  SerialPort port(fd);

  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return Result::failure(systemErrorText(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return Result::failure(errno == EWOULDBLOCK ? "porta em uso por outro programa" : systemErrorText(errno));
  }
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // Non-blocking reads answer EAGAIN when empty, so a read of zero bytes means hang-up.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 || ::tcsetattr(fd, TCSANOW, &tio) != 0) {
    return Result::failure(systemErrorText(errno));
  }
  return Result::success(std::move(port));
}

SerialPort::SerialPort(SerialPort&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, kClosed);
  }
  return *this;
}

SerialPort::~SerialPort() { close(); }

void SerialPort::close() {
  if (handle_ != kClosed) {
    ::close(static_cast<int>(handle_));  // also releases the flock
    handle_ = kClosed;
  }
}

bool SerialPort::discardInput() { return ::tcflush(static_cast<int>(handle_), TCIFLUSH) == 0; }

Outcome<Nothing> SerialPort::writeAll(const std::vector<std::uint8_t>& data, std::chrono::milliseconds stallTimeout) {
  const int fd = static_cast<int>(handle_);
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::write(fd, data.data() + sent, data.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return Outcome<Nothing>::failure(errno == EIO ? kHangUp : systemErrorText(errno));
    }
    const int revents = waitFor(fd, POLLOUT, stallTimeout);
    if (revents < 0) return Outcome<Nothing>::failure(systemErrorText(errno));
    if (revents == 0) return Outcome<Nothing>::failure(kStalled);
    if ((revents & POLLOUT) == 0) return Outcome<Nothing>::failure(kHangUp);
  }
  return Outcome<Nothing>::success({});
}

Outcome<Nothing> SerialPort::drain(std::chrono::milliseconds stallTimeout) {
  // tcdrain() could wait without end on a stuck device, so watch the output queue shrink.
  const int fd = static_cast<int>(handle_);
  int lastQueued = -1;
  auto lastProgress = std::chrono::steady_clock::now();
  for (;;) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0) return Outcome<Nothing>::failure(systemErrorText(errno));
    if (queued == 0) break;
    const auto now = std::chrono::steady_clock::now();
    if (lastQueued < 0 || queued < lastQueued) lastProgress = now;
    if (now - lastProgress >= stallTimeout) return Outcome<Nothing>::failure(kStalled);
    lastQueued = queued;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The queue is empty: only the byte in the shift register is left.
  if (::tcdrain(fd) != 0) return Outcome<Nothing>::failure(errno == EIO ? kHangUp : systemErrorText(errno));
  return Outcome<Nothing>::success({});
}

SerialRead SerialPort::read(std::uint8_t* buffer, std::size_t capacity, std::chrono::milliseconds timeout) {
  const int fd = static_cast<int>(handle_);
  const int revents = waitFor(fd, POLLIN, timeout);
  if (revents < 0) return {SerialRead::Status::Failed, 0, systemErrorText(errno)};
  if (revents == 0) return {SerialRead::Status::TimedOut, 0, {}};
  if (revents & POLLIN) {
    for (;;) {
      const ssize_t n = ::read(fd, buffer, capacity);
      if (n > 0) return {SerialRead::Status::Data, static_cast<std::size_t>(n), {}};
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {SerialRead::Status::TimedOut, 0, {}};
      if (n == 0 || errno == EIO) return {SerialRead::Status::Failed, 0, kHangUp};
      return {SerialRead::Status::Failed, 0, systemErrorText(errno)};
    }
  }
  if (revents & POLLNVAL) return {SerialRead::Status::Failed, 0, systemErrorText(EBADF)};
  return {SerialRead::Status::Failed, 0, kHangUp};
}

namespace {

// An 8250 port that the kernel found no hardware for answers type PORT_UNKNOWN.
bool uartPresent(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  serial_struct info{};
  const bool present = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
  ::close(fd);
  return present;
}

std::string linkTarget(const std::string& path) {
  char target[512];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

Outcome<std::vector<std::string>> listSerialPorts() {
  // Every tty backed by a device is a serial port, except virtual consoles and 8250
  // slots without hardware behind them.
  DIR* dir = ::opendir("/sys/class/tty");
  if (dir == nullptr) return Outcome<std::vector<std::string>>::failure(systemErrorText(errno));
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string tty = entry->d_name;
    if (tty == "." || tty == "..") continue;
    const std::string base = "/sys/class/tty/" + tty;
    if (::access((base + "/device").c_str(), F_OK) != 0) continue;
    const std::string driver = linkTarget(base + "/device/driver");
    const std::string path = "/dev/" + tty;
    if (driver.ends_with("/serial8250") && !uartPresent(path)) continue;
    names.push_back(path);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return Outcome<std::vector<std::string>>::success(std::move(names));
}

}  // namespace varu::platform
