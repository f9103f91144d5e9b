// The table of device command bodies handed to the dispatcher.
#include "device_peers.h"
#include "lib/command_bodies.h"

namespace varu::testing {
namespace {

TEST(DeviceCommands, EveryBodyIsBuiltIn) {
  const CommandBodies bodies = deviceCommandBodies();
  EXPECT_TRUE(bodies.printer_send_tcp && bodies.printer_send_serial && bodies.printer_send_windows);
  EXPECT_TRUE(bodies.serial_ports && bodies.serial_exchange);
  EXPECT_TRUE(bodies.scanner_serial_start && bodies.scanner_serial_stop);
  EXPECT_TRUE(bodies.tef_read && bodies.tef_write && bodies.tef_remove);
}

TEST(DeviceCommands, BodiesAnswerThroughTheTable) {
  const CommandBodies bodies = deviceCommandBodies();
  EXPECT_TRUE(bodies.scanner_serial_stop().ok());
  TempDir dir;
  ASSERT_TRUE(bodies.tef_write(dir.str(), "IntPos.001", "000-000 = CRT").ok());
  const auto read = bodies.tef_read(dir.str(), "IntPos.001");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), std::optional<std::string>("000-000 = CRT"));
  const auto missing = bodies.printer_send_windows("Caixa inexistente", {0x1b, 0x40});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "impressora \"Caixa inexistente\" não encontrada no Windows");
}

}  // namespace
}  // namespace varu::testing
