// printer_send_serial and serial_exchange against pseudo-terminal pairs.
#include <sys/file.h>

#include <cstring>
#include <fstream>
#include <future>

#include "device_peers.h"
#include "platform/system_error.h"
#include "printer/printer_commands.h"
#include "serial/serial_commands.h"

namespace varu::testing {
namespace {

const std::string kHangUp = "a porta serial foi desconectada";

TEST(SerialPrinter, JobArrivesExactly) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{20'000}}) {
    PtyPair pty;
    const Bytes job = patternJob(size);
    auto received = std::async(std::launch::async, [&] { return pty.deviceReceives(size, 3000); });
    const auto result = printer::sendSerial(pty.path(), 9600, job);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(received.get(), job) << "size " << size;
  }
}

TEST(SerialPrinter, SlowPrinterTakingLongerThanTheStallBoundStillGetsTheJob) {
  // The printer takes a little at a time: the job as a whole needs well over 3 s, but
  // the port never goes 3 s without progress.
  PtyPair pty;
  const Bytes job = patternJob(150'000);
  auto received = std::async(std::launch::async, [&] {
    Bytes got;
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (got.size() < job.size() && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(100ms);
      const Bytes part = pty.deviceReceives(1, 50);
      got.insert(got.end(), part.begin(), part.end());
    }
    return got;
  });
  const auto result = printer::sendSerial(pty.path(), 9600, job);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(received.get(), job);
}

TEST(SerialPrinter, PrinterThatTakesNothingFailsAfterTheStallBound) {
  PtyPair pty;
  const auto result = printer::sendSerial(pty.path(), 9600, patternJob(2'000'000));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "tempo esgotado na porta serial: confira se o aparelho está ligado, com papel, e o cabo");
}

TEST(SerialOpen, RefusalsGiveTheOpenError) {
  TempDir dir;
  const std::string file = (dir.path() / "not-a-port").string();
  std::ofstream(file) << "keep me";
  PtyPair held;
  const int holder = ::open(held.path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const std::string missing = (dir.path() / "ttyUSB9").string();

  struct Case {
    std::string port;
    std::uint32_t baud;
    std::string error;
  };
  const std::vector<Case> cases = {
      // COM200 is /dev/ttyS199, which no machine has.
      {"COM200", 9600, "não foi possível abrir COM200: " + platform::systemErrorText(ENOENT)},
      {missing, 9600, "não foi possível abrir " + missing + ": " + platform::systemErrorText(ENOENT)},
      {file, 9600, "não foi possível abrir " + file + ": " + platform::systemErrorText(ENOTTY)},
      {held.path(), 9600, "não foi possível abrir " + held.path() + ": porta em uso por outro programa"},
      {held.path(), 12345, "não foi possível abrir " + held.path() + ": velocidade não suportada: 12345"},
  };
  for (const Case& c : cases) {
    const auto printed = printer::sendSerial(c.port, c.baud, bytesOf("x"));
    ASSERT_FALSE(printed.ok()) << c.port;
    EXPECT_EQ(printed.error(), c.error);
    const auto exchanged = serial::exchange(c.port, c.baud, bytesOf("x"), 100);
    ASSERT_FALSE(exchanged.ok()) << c.port;
    EXPECT_EQ(exchanged.error(), c.error);
  }
  ::close(holder);
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(SerialOpen, PortIsFreeAgainAfterEachCommand) {
  PtyPair pty;
  ASSERT_TRUE(printer::sendSerial(pty.path(), 9600, {}).ok());
  ASSERT_TRUE(serial::exchange(pty.path(), 9600, {}, 0).ok());
  ASSERT_TRUE(printer::sendSerial(pty.path(), 9600, {}).ok());
}

// A scale: answers `reply` (in parts, with a pause between) once the request arrived.
std::future<Bytes> device(PtyPair& pty, std::size_t requestSize, std::vector<std::string> reply) {
  return std::async(std::launch::async, [&pty, requestSize, reply] {
    Bytes request = pty.deviceReceives(requestSize, 2000);
    for (const std::string& part : reply) {
      pty.deviceSends(part);
      std::this_thread::sleep_for(30ms);
    }
    return request;
  });
}

TEST(SerialExchange, Replies) {
  struct Case {
    const char* what;
    std::vector<std::string> reply;
    std::uint64_t timeoutMs;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"reply in chunks",
       {"\x02"
        "12",
        "345\x03"},
       2000,
       "\x02"
       "12345\x03"},
      {"bytes after ETX in the same chunk",
       {"\x02"
        "00150\x03\r"},
       2000,
       "\x02"
       "00150\x03\r"},
      {"no ETX: what arrived before the deadline",
       {"\x02"
        "001"},
       300,
       "\x02"
       "001"},
      {"silent device", {}, 200, ""},
  };
  for (const Case& c : cases) {
    PtyPair pty;
    auto request = device(pty, 1, c.reply);
    const auto result = serial::exchange(pty.path(), 9600, Bytes{0x05}, c.timeoutMs);
    ASSERT_TRUE(result.ok()) << c.what << ": " << result.error();
    EXPECT_EQ(result.value(), bytesOf(c.expected)) << c.what;
    EXPECT_EQ(request.get(), Bytes{0x05}) << c.what;
  }
}

TEST(SerialExchange, ADeviceThatFloodsWithoutAnEndIsCutAt64KiB) {
  PtyPair pty;
  // 70 KiB without an ETX, well inside the time-out.
  auto request = device(pty, 1, std::vector<std::string>(70, std::string(1024, 'A')));
  const auto result = serial::exchange(pty.path(), 9600, Bytes{0x05}, 10'000);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "a resposta do aparelho passou de 64 KiB sem terminar");
  EXPECT_EQ(request.get(), Bytes{0x05});
}

TEST(SerialExchange, BytesSentBeforeTheRequestAreNotPartOfTheReply) {
  PtyPair pty;
  pty.deviceSends(
      "\x02"
      "99999\x03");
  ASSERT_TRUE(pty.portHasInput());
  auto request = device(pty, 1,
                        {"\x02"
                         "00420\x03"});
  const auto result = serial::exchange(pty.path(), 9600, Bytes{0x05}, 2000);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), bytesOf("\x02"
                                    "00420\x03"));
  request.get();
}

TEST(SerialExchange, ZeroTimeOutWritesTheRequestAndReadsNothing) {
  PtyPair pty;
  pty.deviceSends("early");
  ASSERT_TRUE(pty.portHasInput());
  const auto result = serial::exchange(pty.path(), 9600, bytesOf("REQ"), 0);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result.value().empty());
  EXPECT_EQ(pty.deviceReceives(3), bytesOf("REQ"));
}

TEST(SerialExchange, EmptyRequestWritesNothing) {
  PtyPair pty;
  auto request = device(pty, 1,
                        {"\x02"
                         "1\x03"});
  const auto result = serial::exchange(pty.path(), 9600, {}, 300);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result.value().empty());
  EXPECT_TRUE(request.get().empty());
}

TEST(SerialExchange, UnpluggedDeviceIsAnErrorNotSilence) {
  PtyPair pty;
  auto unplug = std::async(std::launch::async, [&] {
    pty.deviceReceives(1, 2000);
    pty.closeDevice();
  });
  const auto result = serial::exchange(pty.path(), 9600, Bytes{0x05}, 5000);
  unplug.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kHangUp);
}

TEST(SerialPorts, ListsDeviceNames) {
  const auto ports = serial::listPorts();
  ASSERT_TRUE(ports.ok()) << ports.error();
  for (const std::string& name : ports.value()) EXPECT_TRUE(name.starts_with("/dev/tty")) << name;
}

}  // namespace
}  // namespace varu::testing
