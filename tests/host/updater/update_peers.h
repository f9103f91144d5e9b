#pragma once
// Peers of the updater tests: release-signing keys and signatures made with
// Debian's minisign, and a plain HTTP server on 127.0.0.1 that answers from a table.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace varu::testing {

namespace fs = std::filesystem;

inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

/// A folder removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "varu-updater-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline void runOrThrow(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0)
    throw std::runtime_error("failed: " + command);
}

inline std::string base64Of(const std::string& text) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    unsigned n = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8) |
                 static_cast<unsigned char>(text[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += table[(n >> s) & 63];
  }
  if (i < text.size()) {
    unsigned n = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) n |= static_cast<unsigned char>(text[i + 1]) << 8;
    out += table[(n >> 18) & 63];
    out += table[(n >> 12) & 63];
    out += i + 1 < text.size() ? table[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

/// A minisign key pair made by Debian's minisign, without a password.
class SigningKey {
 public:
  explicit SigningKey(const TempFolder& folder, const std::string& name)
      : pub_(folder / (name + ".pub")), sec_(folder / (name + ".key")) {
    runOrThrow("minisign -G -W -p " + shellQuote(pub_.string()) + " -s " + shellQuote(sec_.string()));
  }
  /// The public-key file as the configuration holds it: one Base64 text.
  std::string publicBase64() const { return base64Of(readText(pub_)); }
  std::string publicText() const { return readText(pub_); }

  /// The .minisig text of `file`: prehashed by default, the legacy form with `legacy`.
  std::string sign(const fs::path& file, const std::string& trustedComment, bool legacy = false) const {
    const fs::path sig = file.string() + ".minisig";
    runOrThrow("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + shellQuote(sec_.string()) + " -m " +
               shellQuote(file.string()) + " -x " + shellQuote(sig.string()) + " -t " + shellQuote(trustedComment));
    return readText(sig);
  }

 private:
  fs::path pub_, sec_;
};

/// How the server answers a route: at once, never (the request is held open), or its
/// head at once and then its body a byte every 100 ms.
enum class Pace { whole, held, trickled };

struct HttpRoute {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  Pace pace = Pace::whole;
};

/// A plain HTTP/1.1 server on 127.0.0.1 (one request per connection) that answers
/// from its table and records each request's head.
class LoopbackHttp {
 public:
  LoopbackHttp() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0) {
      throw std::runtime_error("listen failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackHttp() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void route(const std::string& path, HttpRoute answer) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(answer);
  }
  /// The heads of the requests received (request line and headers), oldest first.
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
      }
      const std::string target =
          head.substr(head.find(' ') + 1, head.find(' ', head.find(' ') + 1) - head.find(' ') - 1);
      const std::string path = target.substr(0, target.find('?'));
      HttpRoute answer{404, "{\"error\":\"nada\"}"};
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(head.substr(0, head.find("\r\n\r\n")));
        if (auto it = routes_.find(path); it != routes_.end()) answer = it->second;
      }
      if (answer.pace != Pace::whole) {
        answerSlowly(client, answer);
        ::close(client);
        continue;
      }
      std::string response = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nConnection: close\r\n";
      if (answer.status != 204) {
        response += "Content-Type: " + answer.contentType +
                    "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n" + answer.body;
      } else {
        response += "\r\n";
      }
      std::size_t sent = 0;
      while (sent < response.size()) {
        ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(client);
    }
  }

  // Until the client gives up (or the server stops): nothing at all, or a byte at a time.
  void answerSlowly(int client, const HttpRoute& answer) {
    if (answer.pace == Pace::trickled) {
      const std::string head = "HTTP/1.1 200 X\r\nConnection: close\r\nContent-Type: " + answer.contentType +
                               "\r\nContent-Length: 100000000\r\n\r\n";
      if (::send(client, head.data(), head.size(), MSG_NOSIGNAL) <= 0) return;
    }
    char buffer[256];
    while (!stop_) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0 && ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) return;  // closed
      if (answer.pace == Pace::trickled && ::send(client, "x", 1, MSG_NOSIGNAL) <= 0) return;
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, HttpRoute> routes_;
  std::vector<std::string> requests_;
};

}  // namespace varu::testing
