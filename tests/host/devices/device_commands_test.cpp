// The device command bodies as the page reaches them: through the dispatcher, with JSON
// arguments, against real peers.
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "device_peers.h"
#include "lib/command_bodies.h"
#include "lib/dispatcher.h"
#include "scanner/serial_scanner.h"

namespace varu::testing {
namespace {

using nlohmann::json;

class DeviceCommands : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(scanner::stopSerialReaderAndWait(2000ms)); }

  Outcome<json> call(const std::string& name, const json& args) {
    auto result = dispatcher_.dispatch(name, args);
    if (!result) return Outcome<json>::failure("declined: " + name);
    return *result;
  }

  RecordingApp app_;
  CommandDispatcher dispatcher_{deviceCommandBodies(), app_.handle()};
};

TEST_F(DeviceCommands, EveryBodyIsBuiltIn) {
  const CommandBodies bodies = deviceCommandBodies();
  EXPECT_TRUE(bodies.printer_send_tcp && bodies.printer_send_serial && bodies.printer_send_windows);
  EXPECT_TRUE(bodies.serial_ports && bodies.serial_exchange);
  EXPECT_TRUE(bodies.scanner_serial_start && bodies.scanner_serial_stop);
  EXPECT_TRUE(bodies.tef_read && bodies.tef_write && bodies.tef_remove);
}

TEST_F(DeviceCommands, PrinterJobOverTcp) {
  LoopbackListener listener;
  auto received = receiveOneJob(listener);
  const auto result =
      call("printer_send_tcp", {{"host", "127.0.0.1"}, {"port", listener.port()}, {"data", {27, 64, 0, 255}}, {"timeoutMs", 3000}});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), json(nullptr));
  EXPECT_EQ(received.get(), (Bytes{27, 64, 0, 255}));
}

TEST_F(DeviceCommands, SerialExchangeAnswersTheBytes) {
  PtyPair scale;
  auto device = std::async(std::launch::async, [&] {
    scale.deviceReceives(1);
    scale.deviceSends("\x02" "00150\x03");
  });
  const auto result = call("serial_exchange", {{"port", scale.path()}, {"baudRate", 9600}, {"request", {5}}, {"timeoutMs", 2000}});
  device.get();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), json({2, '0', '0', '1', '5', '0', 3}));
}

TEST_F(DeviceCommands, SerialReaderEventsReachTheApplication) {
  PtyPair reader;
  ASSERT_TRUE(call("scanner_serial_start", {{"port", reader.path()}, {"baudRate", 9600}}).ok());
  reader.deviceSends("7891234567895\r\n");
  EXPECT_EQ(app_.waitFor(1), (std::vector<RecordingApp::Event>{{"varu-scanner", "7891234567895"}}));
  const auto stopped = call("scanner_serial_stop", {{"port", "ignored"}});
  ASSERT_TRUE(stopped.ok());
  EXPECT_EQ(stopped.value(), json(nullptr));
}

TEST_F(DeviceCommands, TefFilesRoundTrip) {
  TempDir dir;
  const auto missing = call("tef_read", {{"dir", dir.str()}, {"name", "IntPos.001"}});
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing.value(), json(nullptr));
  ASSERT_TRUE(call("tef_write", {{"dir", dir.str()}, {"name", "IntPos.001"}, {"content", "000-000 = CRT"}}).ok());
  const auto read = call("tef_read", {{"dir", dir.str()}, {"name", "IntPos.001"}});
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), json("000-000 = CRT"));
  ASSERT_TRUE(call("tef_remove", {{"dir", dir.str()}, {"name", "IntPos.001"}}).ok());
  const auto refused = call("tef_remove", {{"dir", dir.str()}, {"name", "../IntPos.001"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "arquivo inválido: ../IntPos.001");
}

TEST_F(DeviceCommands, SerialPortsIsAListOfNames) {
  const auto result = call("serial_ports", json::object());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result.value().is_array());
}

TEST_F(DeviceCommands, SpoolerWithoutTheQueue) {
  const auto result = call("printer_send_windows", {{"name", "Caixa inexistente"}, {"data", {27, 64}}});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "impressora \"Caixa inexistente\" não encontrada no Windows");
}

}  // namespace
}  // namespace varu::testing
