// printer_send_tcp against real listeners on 127.0.0.1.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "device_peers.h"
#include "platform/system_error.h"
#include "printer/printer_commands.h"

namespace varu::testing {
namespace {

std::string where(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

TEST(PrinterTcp, JobArrivesExactly) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{300}, std::size_t{3'000'000}}) {
    LoopbackListener listener;
    auto received = receiveOneJob(listener);
    const Bytes job = patternJob(size);
    const auto result = printer::sendTcp("127.0.0.1", listener.port(), job, 3000);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(received.get(), job) << "size " << size;
  }
}

TEST(PrinterTcp, HostNameIsResolved) {
  LoopbackListener listener;
  auto received = receiveOneJob(listener);
  ASSERT_TRUE(printer::sendTcp("localhost", listener.port(), bytesOf("\x1b@ok"), 3000).ok());
  EXPECT_EQ(received.get(), bytesOf("\x1b@ok"));
}

TEST(PrinterTcp, StatusBytesFromThePrinterDoNotCostTheTail) {
  // The printer answers status bytes at once and reads the job afterwards; the whole job,
  // its last bytes (the cut) included, must still arrive.
  LoopbackListener listener;
  auto received = std::async(std::launch::async, [&] {
    const int fd = listener.accept();
    const std::uint8_t status[] = {0x10, 0x04, 0x12};
    ::send(fd, status, sizeof status, MSG_NOSIGNAL);
    std::this_thread::sleep_for(50ms);
    Bytes got = readToEnd(fd);
    ::close(fd);
    return got;
  });
  Bytes job = patternJob(2'000'000);
  job.insert(job.end(), {0x1d, 0x56, 0x00});
  const auto result = printer::sendTcp("127.0.0.1", listener.port(), job, 3000);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(received.get(), job);
}

TEST(PrinterTcp, APrinterThatKeepsTheConnectionOpenIsLeftOnceItHasTheJob) {
  // The printer reads the job and keeps port 9100 open until the command has answered (or
  // 5 seconds pass). The command must answer while it is still open: it waits for the
  // acknowledgement of its bytes, never for the printer to close.
  LoopbackListener listener;
  std::promise<void> answered;
  auto printer = std::async(std::launch::async, [&] {
    const int fd = listener.accept();
    Bytes got = readExactly(fd, 300'000);
    const bool answeredWhileOpen = answered.get_future().wait_for(5s) == std::future_status::ready;
    ::close(fd);
    return std::make_pair(got, answeredWhileOpen);
  });
  const auto result = printer::sendTcp("127.0.0.1", listener.port(), patternJob(300'000), 60'000);
  answered.set_value();
  ASSERT_TRUE(result.ok()) << result.error();
  const auto [got, answeredWhileOpen] = printer.get();
  EXPECT_EQ(got, patternJob(300'000));
  EXPECT_TRUE(answeredWhileOpen);
}

TEST(PrinterTcp, APrinterThatResetsAfterReadingTheWholeJobIsASuccess) {
  for (const std::size_t size : {std::size_t{300}, std::size_t{2'000'000}}) {
    LoopbackListener listener;
    auto printer = std::async(std::launch::async, [&] {
      const int fd = listener.accept();
      Bytes got = readExactly(fd, size);
      const linger abort{1, 0};  // close with a reset instead of an orderly end
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      ::close(fd);
      return got;
    });
    const auto result = printer::sendTcp("127.0.0.1", listener.port(), patternJob(size), 3000);
    ASSERT_TRUE(result.ok()) << result.error() << " (size " << size << ")";
    EXPECT_EQ(printer.get(), patternJob(size));
  }
}

TEST(PrinterTcp, RefusedConnection) {
  std::uint16_t port;
  {
    LoopbackListener closedAgain;
    port = closedAgain.port();
  }
  const auto result = printer::sendTcp("127.0.0.1", port, bytesOf("x"), 3000);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "impressora " + where(port) + " não respondeu: " + platform::systemErrorText(ECONNREFUSED));
}

TEST(PrinterTcp, ConnectTimeOutWhenTheBacklogIsFull) {
  LoopbackListener listener(0);
  // Fill the accept queue: later connection attempts get no answer.
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listener.port());
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
  }
  std::this_thread::sleep_for(50ms);
  const auto result = printer::sendTcp("127.0.0.1", listener.port(), bytesOf("x"), 300);
  for (const int fd : fillers) ::close(fd);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            "impressora " + where(listener.port()) + " não respondeu: " + platform::systemErrorText(ETIMEDOUT));
}

TEST(PrinterTcp, TimeOutWhenThePrinterNeverReads) {
  // The large job stops in a send; the small one is all sent but never acknowledged.
  for (const std::size_t size : {std::size_t{64'000'000}, std::size_t{64'000}}) {
    LoopbackListener listener(16, 4096);
    std::promise<void> done;
    auto peer = std::async(std::launch::async, [&] {
      const int fd = listener.accept();
      done.get_future().wait();
      ::close(fd);
    });
    const auto result = printer::sendTcp("127.0.0.1", listener.port(), patternJob(size), 300);
    done.set_value();
    peer.get();
    ASSERT_FALSE(result.ok()) << "size " << size;
    EXPECT_EQ(result.error(), platform::systemErrorText(ETIMEDOUT)) << "size " << size;
  }
}

TEST(PrinterTcp, PeerClosingMidJobIsAnErrorNotASignal) {
  LoopbackListener listener;
  auto peer = std::async(std::launch::async, [&] {
    const int fd = listener.accept(60'000);  // a loaded machine (sanitizers) may be slow to get here
    std::uint8_t some[1000];
    ::recv(fd, some, sizeof some, MSG_WAITALL);
    ::close(fd);  // with unread data: the connection is reset
  });
  const auto result = printer::sendTcp("127.0.0.1", listener.port(), patternJob(64'000'000), 3000);
  peer.get();
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error() == platform::systemErrorText(EPIPE) ||
              result.error() == platform::systemErrorText(ECONNRESET))
      << result.error();
}

TEST(PrinterTcp, UnknownHostName) {
  const auto result = printer::sendTcp("impressora-que-nao-existe.invalid", 9100, bytesOf("x"), 3000);
  ASSERT_FALSE(result.ok());
  const std::string prefix = "endereço inválido impressora-que-nao-existe.invalid:9100: ";
  EXPECT_TRUE(result.error().starts_with(prefix)) << result.error();
  EXPECT_GT(result.error().size(), prefix.size());
}

}  // namespace
}  // namespace varu::testing
