// A print job to a queue of the system print spooler.
#include "printer/printer_commands.h"

namespace varu::printer {

Outcome<Nothing> sendSpooler(platform::Spooler& spooler, const std::string& name, const Bytes& data) {
  using Result = Outcome<Nothing>;
  auto printer = spooler.open(name);
  if (!printer) {
    return Result::failure("impressora \"" + name +
                           "\" não encontrada: confira o nome da fila de impressão e se a impressora está instalada");
  }

  if (!printer->startDoc("Varu PDV", "RAW")) {
    printer->close();
    return Result::failure("não foi possível iniciar a impressão");
  }
  printer->startPage();
  std::size_t written = 0;
  const bool wrote = printer->write(data, written);
  // The page and the document are ended whatever the write gave.
  printer->endPage();
  printer->endDoc();
  printer->close();
  if (!wrote || written != data.size()) return Result::failure("falha ao enviar para a impressora");
  return Result::success({});
}

}  // namespace varu::printer
