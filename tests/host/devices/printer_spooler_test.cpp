// printer_send_windows through a spooler that records its calls.
#include <map>

#include "device_peers.h"
#include "printer/printer_commands.h"

namespace varu::testing {
namespace {

struct Script {
  bool open = true;
  bool startDoc = true;
  bool write = true;
  std::size_t shortBy = 0;
};

class RecordingSpooler final : public platform::Spooler {
 public:
  explicit RecordingSpooler(Script script) : script_(script) {}
  std::vector<std::string> calls;
  Bytes written;

  std::unique_ptr<platform::SpoolerPrinter> open(const std::string& name) override {
    calls.push_back("open " + name);
    if (!script_.open) return nullptr;
    return std::make_unique<Printer>(*this);
  }

 private:
  class Printer final : public platform::SpoolerPrinter {
   public:
    explicit Printer(RecordingSpooler& owner) : owner_(owner) {}
    bool startDoc(const std::string& docName, const std::string& dataType) override {
      owner_.calls.push_back("startDoc " + docName + " " + dataType);
      return owner_.script_.startDoc;
    }
    bool startPage() override {
      owner_.calls.push_back("startPage");
      return true;
    }
    bool write(const Bytes& data, std::size_t& count) override {
      owner_.calls.push_back("write " + std::to_string(data.size()));
      owner_.written = data;
      count = owner_.script_.write ? data.size() - owner_.script_.shortBy : 0;
      return owner_.script_.write;
    }
    bool endPage() override {
      owner_.calls.push_back("endPage");
      return false;  // not looked at
    }
    bool endDoc() override {
      owner_.calls.push_back("endDoc");
      return false;  // not looked at
    }
    bool close() override {
      owner_.calls.push_back("close");
      return false;  // not looked at
    }

   private:
    RecordingSpooler& owner_;
  };
  Script script_;
};

TEST(PrinterSpooler, CallOrderAndAnswers) {
  const std::vector<std::string> wholeJob = {
      "open Caixa 1", "startDoc Varu PDV RAW", "startPage", "write 4", "endPage", "endDoc", "close"};
  struct Case {
    const char* what;
    Script script;
    std::vector<std::string> calls;
    std::string error;  // empty: success
  };
  const std::vector<Case> cases = {
      {"success", {}, wholeJob, ""},
      {"no such queue",
       {.open = false},
       {"open Caixa 1"},
       "impressora \"Caixa 1\" não encontrada: confira o nome da fila de impressão e se a impressora está instalada"},
      {"document refused",
       {.startDoc = false},
       {"open Caixa 1", "startDoc Varu PDV RAW", "close"},
       "não foi possível iniciar a impressão"},
      {"write failed", {.write = false}, wholeJob, "falha ao enviar para a impressora"},
      {"short write", {.shortBy = 1}, wholeJob, "falha ao enviar para a impressora"},
  };
  for (const Case& c : cases) {
    RecordingSpooler spooler(c.script);
    const auto result = printer::sendSpooler(spooler, "Caixa 1", Bytes{0x1b, 0x40, 0x00, 0xff});
    EXPECT_EQ(spooler.calls, c.calls) << c.what;
    if (c.error.empty()) {
      EXPECT_TRUE(result.ok()) << c.what;
      EXPECT_EQ(spooler.written, (Bytes{0x1b, 0x40, 0x00, 0xff}));
    } else {
      ASSERT_FALSE(result.ok()) << c.what;
      EXPECT_EQ(result.error(), c.error) << c.what;
    }
  }
}

}  // namespace
}  // namespace varu::testing
