#pragma once
// One running instance per user and application identifier, without a session
// bus: a lock file held with flock, and a Unix socket beside it on which the
// running instance accepts the command line of a second start.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace varu::platform {

class SingleInstanceGuard {
 public:
  /// Called on the main thread with the forwarded {cwd, args}.
  using OnSecondInstance = std::function<void(const std::string& cwd, const std::vector<std::string>& args)>;

  enum class Role { First, Second, Failed };

  SingleInstanceGuard(std::filesystem::path folder, std::string identifier, OnSecondInstance callback);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  /// Takes the lock, or finds another instance holding it. As the first instance
  /// it starts accepting second starts on the main loop (the platform's, see webview.h).
  Role start();
  /// As a second instance: sends {cwd, args} and waits at most `timeoutMs` for
  /// the running instance to accept them. False when it did not.
  bool forward(const std::string& cwd, const std::vector<std::string>& args, unsigned timeoutMs);
  /// Lets go of the lock and the socket (before the program starts itself again).
  void release();

  const std::string& error() const { return error_; }

 private:
  struct Callbacks;  // the main loop's calls into the guard

  std::filesystem::path lockPath_;
  std::filesystem::path socketPath_;
  OnSecondInstance callback_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  unsigned acceptSource_ = 0;
  std::string error_;
};

}  // namespace varu::platform
