// printer_send_windows through a real CUPS queue: a cupsd started for the test in a
// temporary folder, with a raw queue that sends to a listener on 127.0.0.1.
#include <cups/cups.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <future>

#include "device_peers.h"
#include "platform/spooler.h"
#include "printer/printer_commands.h"

extern char** environ;

namespace varu::testing {
namespace {

// Runs `argv` and answers its process id (0 when it could not start).
pid_t spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  return ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0 ? pid : 0;
}

int runToEnd(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv);
  if (pid == 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CupsQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0 || ::access("/usr/sbin/cupsd", X_OK) != 0 || ::access("/usr/sbin/lpadmin", X_OK) != 0) {
      GTEST_SKIP() << "a private cupsd needs root and the CUPS server programs";
    }
    const auto root = dir_.path();
    for (const char* sub : {"spool", "tmp", "cache", "state", "log"}) std::filesystem::create_directory(root / sub);
    socket_ = (root / "cups.sock").string();
    std::ofstream(root / "cups-files.conf")
        << "ServerRoot " << root.string() << "\nRequestRoot " << (root / "spool").string() << "\nTempDir "
        << (root / "tmp").string() << "\nCacheDir " << (root / "cache").string() << "\nStateDir "
        << (root / "state").string() << "\nAccessLog " << (root / "log/access_log").string() << "\nErrorLog "
        << (root / "log/error_log").string() << "\nPageLog " << (root / "log/page_log").string()
        << "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nFileDevice No\n"
           "Sandboxing Relaxed\nSystemGroup root\n";
    std::ofstream(root / "cupsd.conf") << "Listen " << socket_
                                       << "\nBrowsing No\nLogLevel warn\nDefaultAuthType None\nWebInterface No\n"
                                          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                          "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n"
                                          "  </Limit>\n</Policy>\n";
    cupsd_ = spawn(
        {"/usr/sbin/cupsd", "-f", "-c", (root / "cupsd.conf").string(), "-s", (root / "cups-files.conf").string()});
    ASSERT_NE(cupsd_, 0);
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(socket_) && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(std::filesystem::exists(socket_)) << "cupsd did not start";
    ASSERT_EQ(runToEnd({"/usr/sbin/lpadmin", "-h", socket_, "-p", "VaruTeste", "-E", "-v",
                        "socket://127.0.0.1:" + std::to_string(printer_.port()), "-m", "raw"}),
              0);
    cupsSetServer(socket_.c_str());
  }

  void TearDown() override {
    cupsSetServer(nullptr);
    if (cupsd_ != 0) {
      ::kill(cupsd_, SIGTERM);
      ::waitpid(cupsd_, nullptr, 0);
    }
  }

  // The titles and formats of the queue's finished jobs.
  std::vector<std::pair<std::string, std::string>> completedJobs() {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "VaruTeste", 0, CUPS_WHICHJOBS_COMPLETED);
    std::vector<std::pair<std::string, std::string>> found;
    for (int i = 0; i < count; ++i) found.emplace_back(jobs[i].title, jobs[i].format);
    cupsFreeJobs(count, jobs);
    return found;
  }

  TempDir dir_;
  LoopbackListener printer_;
  std::string socket_;
  pid_t cupsd_ = 0;
};

TEST_F(CupsQueue, RawJobReachesThePrinterByteForByte) {
  auto received = std::async(std::launch::async, [&] {
    const int fd = printer_.accept(15000);
    Bytes got = fd >= 0 ? readToEnd(fd, 10000) : Bytes{};
    if (fd >= 0) ::close(fd);
    return got;
  });
  Bytes job = {0x1b, 0x40, 'V', 'a', 'r', 'u', 0x0a, 0x00, 0xff, 0x80, 0x1d, 0x56, 0x00};
  const Bytes tail = patternJob(100'000);
  job.insert(job.end(), tail.begin(), tail.end());
  const auto spooler = platform::systemSpooler();
  const auto result = printer::sendSpooler(*spooler, "VaruTeste", job);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(received.get(), job);

  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  auto jobs = completedJobs();
  while (jobs.empty() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(50ms);
    jobs = completedJobs();
  }
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].first, "Varu PDV");
  EXPECT_EQ(jobs[0].second, CUPS_FORMAT_RAW);
}

TEST_F(CupsQueue, UnknownQueueIsNotFound) {
  const auto spooler = platform::systemSpooler();
  const auto result = printer::sendSpooler(*spooler, "Caixa 1", {0x1b, 0x40});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(
      result.error(),
      "impressora \"Caixa 1\" não encontrada: confira o nome da fila de impressão e se a impressora está instalada");
}

}  // namespace
}  // namespace varu::testing
