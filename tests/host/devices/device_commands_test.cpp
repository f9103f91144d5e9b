// The device commands as the page reaches them: through the command registry, with JSON
// arguments, against real peers.
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "commands/device_commands.h"
#include "device_peers.h"
#include "lib/command_registry.h"

namespace varu::testing {
namespace {

using nlohmann::json;

class DeviceCommands : public ::testing::Test {
 protected:
  void SetUp() override { addDeviceCommands(registry_, app_.handle()); }

  Outcome<json> call(const std::string& name, const json& args) {
    auto result = registry_.dispatch(name, args);
    if (!result) return Outcome<json>::failure("declined: " + name);
    return *result;
  }

  RecordingApp app_;
  CommandRegistry registry_;  // after app_: its reader ends before the events' recorder goes
};

TEST_F(DeviceCommands, EveryCommandIsBuiltIn) {
  EXPECT_EQ(registry_.names(),
            (std::vector<std::string>{"printer_send_serial", "printer_send_tcp", "printer_send_windows",
                                      "scanner_serial_start", "scanner_serial_stop", "serial_exchange", "serial_ports",
                                      "tef_read", "tef_remove", "tef_write"}));
}

TEST_F(DeviceCommands, PrinterJobOverTcp) {
  LoopbackListener listener;
  auto received = receiveOneJob(listener);
  const auto result =
      call("printer_send_tcp",
           {{"host", "127.0.0.1"}, {"port", listener.port()}, {"data", {27, 64, 0, 255}}, {"timeoutMs", 3000}});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), json(nullptr));
  EXPECT_EQ(received.get(), (Bytes{27, 64, 0, 255}));
}

TEST_F(DeviceCommands, SerialExchangeAnswersTheBytes) {
  PtyPair scale;
  auto device = std::async(std::launch::async, [&] {
    scale.deviceReceives(1);
    scale.deviceSends(
        "\x02"
        "00150\x03");
  });
  const auto result =
      call("serial_exchange", {{"port", scale.path()}, {"baudRate", 9600}, {"request", {5}}, {"timeoutMs", 2000}});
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
  EXPECT_EQ(result.error(),
            "impressora \"Caixa inexistente\" não encontrada: confira o nome da fila de impressão e se a impressora "
            "está instalada");
}

}  // namespace
}  // namespace varu::testing
