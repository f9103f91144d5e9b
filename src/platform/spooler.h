#pragma once
// The system print spooler, seen through the calls of the Windows spooler: open a queue,
// start a document, start a page, write, end the page, end the document, close.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace varu::platform {

/// One opened printer queue. Each call answers whether the spooler accepted it.
class SpoolerPrinter {
 public:
  virtual ~SpoolerPrinter() = default;
  virtual bool startDoc(const std::string& docName, const std::string& dataType) = 0;
  virtual bool startPage() = 0;
  /// Hands `data` to the spooler in one call; `written` receives the count it took.
  virtual bool write(const std::vector<std::uint8_t>& data, std::size_t& written) = 0;
  virtual bool endPage() = 0;
  virtual bool endDoc() = 0;
  virtual bool close() = 0;
};

class Spooler {
 public:
  virtual ~Spooler() = default;
  /// Opens the queue `name`; null when there is none of that name or no access to it.
  virtual std::unique_ptr<SpoolerPrinter> open(const std::string& name) = 0;
};

/// The spooler of the system this program runs on.
std::shared_ptr<Spooler> systemSpooler();

}  // namespace varu::platform
