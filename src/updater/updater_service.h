#pragma once
// The updater service: asks the configured endpoint whether a release is offered
// for the running version, downloads the package into a private file, verifies
// its minisign signature and installs those same bytes. Each operation runs on a
// worker thread of its own, one at a time; the answer is handed to `Reply` on that
// thread (the shell moves it to the main loop).
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "lib/outcome.h"
#include "lib/version_rule.h"
#include "platform/program_install.h"
#include "updater/http_fetch.h"
#include "updater/release.h"

namespace varu::updater {

struct UpdaterConfig {
  /// The endpoint, with {{current_version}} where the running version goes.
  std::string endpoint;
  /// The public key: the minisign public-key file as one Base64 text.
  std::string pubkey;
  std::string runningVersion;
  /// Decides whether a release is offered (the program's version rule).
  std::function<bool(const SemanticVersion& running, const SemanticVersion& release)> versionRule;
  /// The installed program that an update replaces.
  std::filesystem::path program;
  std::string platform = platformKey();
  /// The release document is small: a minute in all.
  TransferLimits checkLimits{};
  /// The package: half an hour in all, and no stretch of a minute below 1 KiB/s.
  TransferLimits downloadLimits{.totalMs = 30 * 60 * 1000, .slowBytesPerSecond = 1024, .slowSeconds = 60};
};

class UpdaterService {
 public:
  using Reply = std::function<void(Outcome<nlohmann::json>)>;
  /// After a successful install, on the worker thread: ends the program (starting
  /// it again when `restart`), or answers `reply` when it cannot.
  using Installed = std::function<void(bool restart, Reply reply)>;

  UpdaterService(UpdaterConfig config, Installed installed);
  /// Stops a running transfer and waits for its thread.
  ~UpdaterService();
  UpdaterService(const UpdaterService&) = delete;
  UpdaterService& operator=(const UpdaterService&) = delete;

  /// {headers}: the release offered ({version, currentVersion, date, notes}) or null.
  void check(const nlohmann::json& args, Reply reply);
  /// {version, headers}: downloads and verifies the release the last check found.
  void download(const nlohmann::json& args, Reply reply);
  /// {restart}: installs the package the last download verified.
  void install(const nlohmann::json& args, Reply reply);
  /// {version, headers, restart}: download, then install.
  void downloadAndInstall(const nlohmann::json& args, Reply reply);

  /// The endpoint address for the running version.
  std::string endpointAddress() const;

 private:
  void start(std::function<Outcome<nlohmann::json>()> work, Reply reply, bool installs, bool restart);
  Outcome<nlohmann::json> doCheck(const nlohmann::json& args);
  Outcome<nlohmann::json> doDownload(const nlohmann::json& args);
  Outcome<nlohmann::json> doInstall();

  UpdaterConfig config_;
  Installed installed_;
  std::optional<PublicKey> key_;
  std::string keyError_;

  std::mutex mutex_;  // guards the fields below
  std::thread worker_;
  bool busy_ = false;
  std::atomic<bool> cancel_{false};
  std::optional<Release> release_;  // found by the last check
  platform::StagedFile verified_;   // verified by the last download
  std::string verifiedVersion_;
};

}  // namespace varu::updater
