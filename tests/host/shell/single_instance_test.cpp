#include <gtest/gtest.h>

#include <glib.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "platform/app_paths.h"
#include "platform/single_instance.h"

namespace varu {
namespace {

namespace fs = std::filesystem;
using platform::SingleInstanceGuard;

class SingleInstance : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/varu-guard-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs the default main context (where the first instance listens) until `done`.
  static void iterateUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  fs::path folder_;
};

TEST_F(SingleInstance, ASecondStartHandsItsCommandLineToTheFirst) {
  std::string seenCwd;
  std::vector<std::string> seenArgs;
  int calls = 0;
  SingleInstanceGuard first(folder_, "br.com.varu.pdv.caixa", [&](const std::string& cwd, const auto& args) {
    seenCwd = cwd;
    seenArgs = args;
    ++calls;
  });
  ASSERT_EQ(first.start(), SingleInstanceGuard::Role::First) << first.error();

  SingleInstanceGuard second(folder_, "br.com.varu.pdv.caixa", nullptr);
  ASSERT_EQ(second.start(), SingleInstanceGuard::Role::Second);
  auto forwarded = std::async(std::launch::async, [&] { return second.forward("/home/caixa", {"--x", "ção"}, 5000); });
  iterateUntil([&] { return calls > 0; });
  EXPECT_TRUE(forwarded.get());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seenCwd, "/home/caixa");
  EXPECT_EQ(seenArgs, (std::vector<std::string>{"--x", "ção"}));
}

TEST_F(SingleInstance, AnotherIdentifierIsAnotherInstance) {
  SingleInstanceGuard first(folder_, "br.com.varu.pdv.caixa", nullptr);
  SingleInstanceGuard other(folder_, "br.com.varu.pdv.outro", nullptr);
  EXPECT_EQ(first.start(), SingleInstanceGuard::Role::First);
  EXPECT_EQ(other.start(), SingleInstanceGuard::Role::First);
}

TEST_F(SingleInstance, ALeftoverSocketOfAnEndedRunDoesNotBlockTheNextStart) {
  {
    SingleInstanceGuard ended(folder_, "br.com.varu.pdv.caixa", nullptr);
    ASSERT_EQ(ended.start(), SingleInstanceGuard::Role::First);
  }
  // A run that ended abruptly leaves its socket file behind.
  const auto socketPath = folder_ / "br.com.varu.pdv.caixa.sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);

  SingleInstanceGuard next(folder_, "br.com.varu.pdv.caixa", nullptr);
  EXPECT_EQ(next.start(), SingleInstanceGuard::Role::First) << next.error();
}

TEST_F(SingleInstance, ForwardingGivesUpWhenNobodyAnswersInTime) {
  SingleInstanceGuard first(folder_, "br.com.varu.pdv.caixa", nullptr);
  ASSERT_EQ(first.start(), SingleInstanceGuard::Role::First);
  SingleInstanceGuard second(folder_, "br.com.varu.pdv.caixa", nullptr);
  ASSERT_EQ(second.start(), SingleInstanceGuard::Role::Second);
  // The first instance's main loop is not running: the message is never accepted.
  EXPECT_FALSE(second.forward("/", {}, 200));
}

TEST_F(SingleInstance, ForwardingEndsByItsDeadlineWhenTheRunningInstanceAcceptsNothing) {
  // A running instance whose main loop is stuck: its socket listens, but the queue of
  // waiting connections is full and nothing is accepted.
  const auto socketPath = folder_ / "br.com.varu.pdv.caixa.sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  const int waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

  // The second start runs in a child process, so that a start that never ends can be ended here.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SingleInstanceGuard second(folder_, "br.com.varu.pdv.caixa", nullptr);
    ::_exit(second.forward("/", {"x"}, 300) ? 1 : 0);
  }
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 500 && ended == 0; ++i) {
    ended = ::waitpid(child, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ::close(waiting);
  ::close(listener);
  ASSERT_EQ(ended, child) << "the second start was still waiting long after its deadline";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "nothing was accepted, so forwarding reports failure";
}

TEST_F(SingleInstance, AFolderOthersCouldWriteToOrOwnIsRefused) {
  struct Case {
    const char* what;
    mode_t mode;
    bool otherOwner;
  };
  const Case cases[] = {
      {"writable by everyone", 0777, false},
      {"writable by the group", 0770, false},
      {"owned by another user", 0700, true},
  };
  for (const Case& c : cases) {
    const fs::path folder = folder_ / c.what;
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    // Only the superuser can hand a folder to another user; elsewhere that case is skipped.
    if (c.otherOwner && (::geteuid() != 0 || ::chown(folder.c_str(), 65534, 65534) != 0)) continue;
    SingleInstanceGuard guard(folder, "br.com.varu.pdv.caixa", nullptr);
    EXPECT_EQ(guard.start(), SingleInstanceGuard::Role::Failed) << c.what;
    EXPECT_EQ(guard.error(), folder.string() + " is not a private folder of this user") << c.what;
    EXPECT_FALSE(fs::exists(folder / "br.com.varu.pdv.caixa.lock")) << c.what;
  }
  // A private folder, and one the guard makes itself, are fine.
  SingleInstanceGuard guard(folder_ / "nova" / "pasta", "br.com.varu.pdv.caixa", nullptr);
  EXPECT_EQ(guard.start(), SingleInstanceGuard::Role::First) << guard.error();
}

TEST_F(SingleInstance, PlantedLinksAreNeverFollowed) {
  // Another folder the user owns, where a planted link would send the guard.
  const fs::path target = folder_ / "alvo";
  fs::create_directory(target);
  ::chmod(target.c_str(), 0700);
  fs::create_directory_symlink(target, folder_ / "runtime");
  SingleInstanceGuard throughFolder(folder_ / "runtime", "br.com.varu.pdv.caixa", nullptr);
  EXPECT_EQ(throughFolder.start(), SingleInstanceGuard::Role::Failed);
  EXPECT_EQ(throughFolder.error(), (folder_ / "runtime").string() + " is not a private folder of this user");

  // A link in the lock file's place: the file it names is not opened, let alone locked.
  const fs::path victim = folder_ / "victim";
  { std::ofstream(victim) << "intacto"; }
  fs::create_symlink(victim, target / "br.com.varu.pdv.caixa.lock");
  SingleInstanceGuard throughLock(target, "br.com.varu.pdv.caixa", nullptr);
  EXPECT_EQ(throughLock.start(), SingleInstanceGuard::Role::Failed);
  EXPECT_EQ(throughLock.error(), (target / "br.com.varu.pdv.caixa.lock").string() + ": " + std::strerror(ELOOP));
  EXPECT_EQ(fs::file_size(victim), 7u);
  EXPECT_FALSE(fs::exists(target / "br.com.varu.pdv.caixa.sock"));
}

TEST_F(SingleInstance, AConnectionThatSendsNothingIsDropped) {
  SingleInstanceGuard first(folder_, "br.com.varu.pdv.caixa", nullptr);
  ASSERT_EQ(first.start(), SingleInstanceGuard::Role::First);
  const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (folder_ / "br.com.varu.pdv.caixa.sock").c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // The running instance ends the connection on its own: the silent side reads its end.
  bool ended = false;
  for (int i = 0; i < 10000 && !ended; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    char byte;
    ended = ::read(silent, &byte, 1) == 0;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::close(silent);
  EXPECT_TRUE(ended);
}

TEST(RuntimeFolder, WithoutASessionFolderItIsInTheUsersOwnCacheFolder) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
  }
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("XDG_CACHE_HOME", "/home/caixa/.cache", 1);
  EXPECT_EQ(platform::runtimeFolder(), fs::path("/home/caixa/.cache/varu-runtime"));
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(platform::runtimeFolder(), fs::path("/run/user/1000"));
  for (const Saved& s : saved) {
    if (s.value) ::setenv(s.name, s.value->c_str(), 1);
    else ::unsetenv(s.name);
  }
}

TEST_F(SingleInstance, ReleasingLetsTheNextRunBeFirst) {
  SingleInstanceGuard first(folder_, "br.com.varu.pdv.caixa", nullptr);
  ASSERT_EQ(first.start(), SingleInstanceGuard::Role::First);
  first.release();
  EXPECT_FALSE(fs::exists(folder_ / "br.com.varu.pdv.caixa.sock"));
  SingleInstanceGuard next(folder_, "br.com.varu.pdv.caixa", nullptr);
  EXPECT_EQ(next.start(), SingleInstanceGuard::Role::First);
}

}  // namespace
}  // namespace varu
