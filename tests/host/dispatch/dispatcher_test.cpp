#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/dispatcher.h"

namespace varu {
namespace {

using Json = nlohmann::json;

// Bodies that record what they were handed and answer success.
struct Recorder {
  std::vector<Json> calls;

  CommandBodies bodies() {
    CommandBodies b;
    b.printer_send_tcp = [this](const std::string& host, std::uint16_t port, const Bytes& data, std::uint64_t t) {
      calls.push_back({{"host", host}, {"port", port}, {"data", data}, {"timeoutMs", t}});
      return Outcome<Nothing>::success({});
    };
    b.printer_send_serial = [this](const std::string& port, std::uint32_t baud, const Bytes& data) {
      calls.push_back({{"port", port}, {"baudRate", baud}, {"data", data}});
      return Outcome<Nothing>::success({});
    };
    b.serial_ports = [this] {
      calls.push_back("serial_ports");
      return Outcome<std::vector<std::string>>::success({"/dev/ttyS0", "/dev/ttyUSB0"});
    };
    b.serial_exchange = [this](const std::string& port, std::uint32_t baud, const Bytes& req, std::uint64_t t) {
      calls.push_back({{"port", port}, {"baudRate", baud}, {"request", req}, {"timeoutMs", t}});
      return Outcome<Bytes>::success({0x02, 0xff});
    };
    b.scanner_serial_start = [this](const AppHandle& app, const std::string& port, std::uint32_t baud) {
      calls.push_back({{"port", port}, {"baudRate", baud}, {"app", static_cast<bool>(app.emit)}});
      return Outcome<Nothing>::success({});
    };
    b.scanner_serial_stop = [this] {
      calls.push_back("scanner_serial_stop");
      return Outcome<Nothing>::success({});
    };
    b.tef_read = [this](const std::string& dir, const std::string& name) {
      calls.push_back({{"dir", dir}, {"name", name}});
      return Outcome<std::optional<std::string>>::success(std::nullopt);
    };
    b.tef_write = [](const std::string&, const std::string&, const std::string&) {
      return Outcome<Nothing>::failure("não foi possível gravar IntPos.001");
    };
    return b;
  }
};

AppHandle someApp() {
  return AppHandle{[](const std::string&, const Json&) {}};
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
  CommandDispatcher dispatcher(rec.bodies(), someApp());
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
  CommandDispatcher dispatcher(rec.bodies(), someApp());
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
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BytesConversion,
    testing::Values(
        BytesCase{"empty", Json::array(), Bytes{}, nullptr},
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
        BytesCase{"object", Json::object(), std::nullopt, "invalid type: an object, expected an array of bytes"}),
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
  CommandDispatcher dispatcher(rec.bodies(), someApp());
  auto result = dispatcher.dispatch(c.command, c.args);
  ASSERT_TRUE(result.has_value());
  if (!c.error) {
    EXPECT_TRUE(result->ok()) << result->error();
  } else {
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error(), c.error);
    EXPECT_TRUE(rec.calls.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CountWidths,
    testing::Values(
        CountCase{"baud_max", "printer_send_serial", {{"port", "COM1"}, {"baudRate", 4294967295u}, {"data", {1}}},
                  nullptr},
        CountCase{"baud_above", "printer_send_serial", {{"port", "COM1"}, {"baudRate", 4294967296u}, {"data", {1}}},
                  "invalid args `baudRate` for command `printer_send_serial`: invalid value: 4294967296, expected an "
                  "integer from 0 to 4294967295"},
        CountCase{"timeout_max", "printer_send_tcp",
                  {{"host", "h"}, {"port", 1}, {"data", {1}}, {"timeoutMs", 18446744073709551615u}}, nullptr},
        CountCase{"timeout_negative", "printer_send_tcp",
                  {{"host", "h"}, {"port", 1}, {"data", {1}}, {"timeoutMs", -5}},
                  "invalid args `timeoutMs` for command `printer_send_tcp`: invalid value: -5, expected an integer "
                  "from 0 to 18446744073709551615"},
        // The first bad argument in table order is the one named.
        CountCase{"first_bad_in_order", "printer_send_tcp",
                  {{"host", 5}, {"port", 70000}, {"data", "x"}},
                  "invalid args `host` for command `printer_send_tcp`: invalid type: an integer, expected a string"},
        CountCase{"args_not_an_object", "tef_read", Json::array(),
                  "invalid args `dir` for command `tef_read`: command tef_read missing required key dir"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dispatcher, HandsEachBodyItsValuesAndTurnsTheAnswerIntoJson) {
  Recorder rec;
  CommandDispatcher dispatcher(rec.bodies(), someApp());

  auto ports = dispatcher.dispatch("serial_ports", {{"port", "ignored"}});
  ASSERT_TRUE(ports && ports->ok());
  EXPECT_EQ(ports->value(), Json({"/dev/ttyS0", "/dev/ttyUSB0"}));

  auto start = dispatcher.dispatch("scanner_serial_start", {{"port", "/dev/ttyS1"}, {"baudRate", 9600}, {"x", 1}});
  ASSERT_TRUE(start && start->ok());
  EXPECT_EQ(rec.calls.back(), Json({{"port", "/dev/ttyS1"}, {"baudRate", 9600}, {"app", true}}));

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
  CommandDispatcher dispatcher(rec.bodies(), someApp());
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
  CommandDispatcher dispatcher(rec.bodies(), someApp());
  EXPECT_FALSE(dispatcher.dispatch(GetParam(), Json::object()).has_value());
  EXPECT_TRUE(rec.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, UnknownNames,
                         testing::Values("Serial_Ports", "SERIAL_PORTS", "serial_ports ", " serial_ports", "serial",
                                         "printer_send_windowsx", "tef_move", "",
                                         // a command whose body is not built in is declined like an unknown one
                                         "printer_send_windows", "tef_remove"));

TEST(Dispatcher, NotFoundTextNamesTheCommand) {
  EXPECT_EQ(commandNotFound("serial_ports "), "command serial_ports  not found");
}

}  // namespace
}  // namespace varu
