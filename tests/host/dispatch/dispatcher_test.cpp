#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/device_commands.h"
#include "lib/command_registry.h"

namespace varu {
namespace {

using Json = nlohmann::json;

// The device commands' names and argument readers, with bodies that record what they
// were handed and answer success (printer_send_windows and tef_remove left out).
struct Recorder {
  std::vector<Json> calls;

  void addTo(CommandRegistry& r) {
    r.add(
        "printer_send_tcp",
        [this](const std::string& host, std::uint16_t port, const Bytes& data, std::uint64_t t) {
          calls.push_back({{"host", host}, {"port", port}, {"data", data}, {"timeoutMs", t}});
          return Outcome<Nothing>::success({});
        },
        arg::text("host"), arg::count<std::uint16_t>("port"), arg::bytes("data"),
        arg::count<std::uint64_t>("timeoutMs"));
    r.add(
        "printer_send_serial",
        [this](const std::string& port, std::uint32_t baud, const Bytes& data) {
          calls.push_back({{"port", port}, {"baudRate", baud}, {"data", data}});
          return Outcome<Nothing>::success({});
        },
        arg::text("port"), arg::count<std::uint32_t>("baudRate"), arg::bytes("data"));
    r.add("serial_ports", [this] {
      calls.push_back("serial_ports");
      return Outcome<std::vector<std::string>>::success({"/dev/ttyS0", "/dev/ttyUSB0"});
    });
    r.add(
        "serial_exchange",
        [this](const std::string& port, std::uint32_t baud, const Bytes& req, std::uint64_t t) {
          calls.push_back({{"port", port}, {"baudRate", baud}, {"request", req}, {"timeoutMs", t}});
          return Outcome<Bytes>::success({0x02, 0xff});
        },
        arg::text("port"), arg::count<std::uint32_t>("baudRate"), arg::bytes("request"),
        arg::count<std::uint64_t>("timeoutMs"));
    r.add(
        "scanner_serial_start",
        [this](const std::string& port, std::uint32_t baud) {
          calls.push_back({{"port", port}, {"baudRate", baud}});
          return Outcome<Nothing>::success({});
        },
        arg::text("port"), arg::count<std::uint32_t>("baudRate"));
    r.add("scanner_serial_stop", [this] {
      calls.push_back("scanner_serial_stop");
      return Outcome<Nothing>::success({});
    });
    r.add(
        "tef_read",
        [this](const std::string& dir, const std::string& name) {
          calls.push_back({{"dir", dir}, {"name", name}});
          return Outcome<std::optional<std::string>>::success(std::nullopt);
        },
        arg::text("dir"), arg::text("name"));
    r.add(
        "tef_write",
        [](const std::string&, const std::string&, const std::string&) {
          return Outcome<Nothing>::failure("não foi possível gravar IntPos.001");
        },
        arg::text("dir"), arg::text("name"), arg::text("content"));
  }
};

AppHandle someApp() {
  return AppHandle{[](const std::string&, const Json&) {}};
}

// The program's own command table refuses the same arguments with the same words
// (a refused call runs no body, so the real devices are never touched).
void expectTheProgramRefuses(const std::string& command, const Json& args, const std::string& error) {
  CommandRegistry program;
  addDeviceCommands(program, someApp());
  auto result = program.dispatch(command, args);
  ASSERT_TRUE(result.has_value()) << command;
  ASSERT_FALSE(result->ok()) << command;
  EXPECT_EQ(result->error(), error);
}

Json tcpArgs(Json port) {
  Json args = {{"host", "127.0.0.1"}, {"data", {27, 64}}, {"timeoutMs", 3000}};
  if (!port.is_discarded()) args["port"] = std::move(port);
  return args;
}

const std::string kTcpPrefix = "invalid args `port` for command `printer_send_tcp`: ";

struct PortCase {
  const char* name;
  Json port;  // discarded = key missing
  std::optional<std::uint16_t> accepted;
  const char* reason;
};

class PortConversion : public testing::TestWithParam<PortCase> {};

TEST_P(PortConversion, AcceptsOnlyIntegersThatFitSixteenBits) {
  const auto& c = GetParam();
  Recorder rec;
  CommandRegistry dispatcher;
  rec.addTo(dispatcher);
  auto result = dispatcher.dispatch("printer_send_tcp", tcpArgs(c.port));
  ASSERT_TRUE(result.has_value());
  if (c.accepted) {
    ASSERT_TRUE(result->ok()) << result->error();
    EXPECT_EQ(result->value(), Json(nullptr));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0]["port"], *c.accepted);
  } else {
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error(), kTcpPrefix + c.reason);
    EXPECT_TRUE(rec.calls.empty()) << "no body runs on a conversion failure";
    expectTheProgramRefuses("printer_send_tcp", tcpArgs(c.port), kTcpPrefix + c.reason);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortConversion,
    testing::Values(
        PortCase{"max", 65535, 65535, nullptr}, PortCase{"zero", 0, 0, nullptr},
        PortCase{"above", 65536, std::nullopt, "invalid value: 65536, expected an integer from 0 to 65535"},
        PortCase{"negative", -1, std::nullopt, "invalid value: -1, expected an integer from 0 to 65535"},
        PortCase{"fraction", 9100.5, std::nullopt, "invalid value: 9100.5, expected an integer from 0 to 65535"},
        PortCase{"string", "9100", std::nullopt, "invalid type: a string, expected an integer from 0 to 65535"},
        PortCase{"null", nullptr, std::nullopt, "invalid type: null, expected an integer from 0 to 65535"},
        PortCase{"missing", Json(Json::value_t::discarded), std::nullopt,
                 "command printer_send_tcp missing required key port"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BytesCase {
  const char* name;
  Json request;
  std::optional<Bytes> accepted;
  const char* reason;
};

class BytesConversion : public testing::TestWithParam<BytesCase> {};

TEST_P(BytesConversion, AcceptsOnlyArraysOfIntegersUpTo255) {
  const auto& c = GetParam();
  Recorder rec;
  CommandRegistry dispatcher;
  rec.addTo(dispatcher);
  Json args = {{"port", "/dev/ttyS0"}, {"baudRate", 9600}, {"request", c.request}, {"timeoutMs", 500}};
  auto result = dispatcher.dispatch("serial_exchange", args);
  ASSERT_TRUE(result.has_value());
  if (c.accepted) {
    ASSERT_TRUE(result->ok()) << result->error();
    EXPECT_EQ(result->value(), Json({2, 255}));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0]["request"].get<Bytes>(), *c.accepted);
  } else {
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error(), std::string("invalid args `request` for command `serial_exchange`: ") + c.reason);
    EXPECT_TRUE(rec.calls.empty());
    expectTheProgramRefuses("serial_exchange", args,
                            std::string("invalid args `request` for command `serial_exchange`: ") + c.reason);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BytesConversion,
    testing::Values(BytesCase{"empty", Json::array(), Bytes{}, nullptr},
                    BytesCase{"full_range", Json({0, 255}), Bytes{0, 255}, nullptr},
                    BytesCase{"above", Json({256}), std::nullopt,
                              "element 0: invalid value: 256, expected an integer from 0 to 255"},
                    BytesCase{"negative", Json({1, -1}), std::nullopt,
                              "element 1: invalid value: -1, expected an integer from 0 to 255"},
                    BytesCase{"fraction", Json({1.5}), std::nullopt,
                              "element 0: invalid value: 1.5, expected an integer from 0 to 255"},
                    BytesCase{"string_element", Json({"1"}), std::nullopt,
                              "element 0: invalid type: a string, expected an integer from 0 to 255"},
                    BytesCase{"string", "\x1b@", std::nullopt, "invalid type: a string, expected an array of bytes"},
                    BytesCase{"object", Json::object(), std::nullopt,
                              "invalid type: an object, expected an array of bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CountCase {
  const char* name;
  const char* command;
  Json args;
  const char* error;  // nullptr: accepted
};

class CountWidths : public testing::TestWithParam<CountCase> {};

TEST_P(CountWidths, FollowTheArgumentTable) {
  const auto& c = GetParam();
  Recorder rec;
  CommandRegistry dispatcher;
  rec.addTo(dispatcher);
  auto result = dispatcher.dispatch(c.command, c.args);
  ASSERT_TRUE(result.has_value());
  if (!c.error) {
    EXPECT_TRUE(result->ok()) << result->error();
  } else {
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error(), c.error);
    EXPECT_TRUE(rec.calls.empty());
    expectTheProgramRefuses(c.command, c.args, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CountWidths,
    testing::Values(
        CountCase{
            "baud_max", "printer_send_serial", {{"port", "COM1"}, {"baudRate", 4294967295u}, {"data", {1}}}, nullptr},
        CountCase{"baud_above",
                  "printer_send_serial",
                  {{"port", "COM1"}, {"baudRate", 4294967296u}, {"data", {1}}},
                  "invalid args `baudRate` for command `printer_send_serial`: invalid value: 4294967296, expected an "
                  "integer from 0 to 4294967295"},
        CountCase{"timeout_max",
                  "printer_send_tcp",
                  {{"host", "h"}, {"port", 1}, {"data", {1}}, {"timeoutMs", 18446744073709551615u}},
                  nullptr},
        CountCase{"timeout_negative",
                  "printer_send_tcp",
                  {{"host", "h"}, {"port", 1}, {"data", {1}}, {"timeoutMs", -5}},
                  "invalid args `timeoutMs` for command `printer_send_tcp`: invalid value: -5, expected an integer "
                  "from 0 to 18446744073709551615"},
        // The first bad argument in table order is the one named.
        CountCase{"first_bad_in_order",
                  "printer_send_tcp",
                  {{"host", 5}, {"port", 70000}, {"data", "x"}},
                  "invalid args `host` for command `printer_send_tcp`: invalid type: an integer, expected a string"},
        CountCase{"args_not_an_object", "tef_read", Json::array(),
                  "invalid args `dir` for command `tef_read`: command tef_read missing required key dir"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dispatcher, HandsEachBodyItsValuesAndTurnsTheAnswerIntoJson) {
  Recorder rec;
  CommandRegistry dispatcher;
  rec.addTo(dispatcher);

  auto ports = dispatcher.dispatch("serial_ports", {{"port", "ignored"}});
  ASSERT_TRUE(ports && ports->ok());
  EXPECT_EQ(ports->value(), Json({"/dev/ttyS0", "/dev/ttyUSB0"}));

  auto start = dispatcher.dispatch("scanner_serial_start", {{"port", "/dev/ttyS1"}, {"baudRate", 9600}, {"x", 1}});
  ASSERT_TRUE(start && start->ok());
  EXPECT_EQ(rec.calls.back(), Json({{"port", "/dev/ttyS1"}, {"baudRate", 9600}}));

  auto stop = dispatcher.dispatch("scanner_serial_stop", {{"anything", {1, 2}}});
  ASSERT_TRUE(stop && stop->ok());
  EXPECT_EQ(stop->value(), Json(nullptr));

  auto missing = dispatcher.dispatch("tef_read", {{"dir", "/tmp"}, {"name", "IntPos.001"}});
  ASSERT_TRUE(missing && missing->ok());
  EXPECT_EQ(missing->value(), Json(nullptr));

  auto failed = dispatcher.dispatch("tef_write", {{"dir", "/tmp"}, {"name", "IntPos.001"}, {"content", "000-000"}});
  ASSERT_TRUE(failed && !failed->ok());
  EXPECT_EQ(failed->error(), "não foi possível gravar IntPos.001");
}

TEST(Dispatcher, IgnoresKeysTheCommandDoesNotName) {
  Recorder rec;
  CommandRegistry dispatcher;
  rec.addTo(dispatcher);
  Json args = tcpArgs(9100);
  args["extra"] = "x";
  args["Port"] = "not the key";
  auto result = dispatcher.dispatch("printer_send_tcp", args);
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(rec.calls.at(0), Json({{"host", "127.0.0.1"}, {"port", 9100}, {"data", {27, 64}}, {"timeoutMs", 3000}}));
}

class UnknownNames : public testing::TestWithParam<const char*> {};

TEST_P(UnknownNames, AreDeclinedWithoutRunningAnything) {
  Recorder rec;
  CommandRegistry dispatcher;
  rec.addTo(dispatcher);
  EXPECT_FALSE(dispatcher.dispatch(GetParam(), Json::object()).has_value());
  EXPECT_TRUE(rec.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, UnknownNames,
                         testing::Values("Serial_Ports", "SERIAL_PORTS", "serial_ports ", " serial_ports", "serial",
                                         "printer_send_windowsx", "tef_move", "",
                                         // a command not added is declined like an unknown one
                                         "printer_send_windows", "tef_remove"));

TEST(Dispatcher, AnyNameMayBeAdded) {
  CommandRegistry registry;
  registry.add(
      "ab", [](const std::string& text) { return Outcome<std::optional<std::string>>::success(text); }, arg::text("t"));
  auto result = registry.dispatch("ab", {{"t", "curto"}});
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(result->value(), Json("curto"));
  EXPECT_FALSE(registry.dispatch("a", {{"t", "x"}}).has_value());
}

TEST(Dispatcher, NotFoundTextNamesTheCommand) {
  EXPECT_EQ(commandNotFound("serial_ports "), "command serial_ports  not found");
}

}  // namespace
}  // namespace varu
