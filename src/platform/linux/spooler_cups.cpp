// The spooler on Linux: a CUPS queue takes the job as one raw document.
#include <cups/cups.h>

#include "platform/spooler.h"

namespace varu::platform {
namespace {

class CupsPrinter final : public SpoolerPrinter {
 public:
  CupsPrinter(http_t* http, std::string queue) : http_(http), queue_(std::move(queue)) {}
  ~CupsPrinter() override { close(); }

  bool startDoc(const std::string& docName, const std::string& dataType) override {
    if (http_ == nullptr || job_ != 0) return false;
    // The Windows "RAW" data type is CUPS's raw format: the bytes reach the printer untouched.
    const char* format = dataType == "RAW" ? CUPS_FORMAT_RAW : CUPS_FORMAT_AUTO;
    job_ = cupsCreateJob(http_, queue_.c_str(), docName.c_str(), 0, nullptr);
    if (job_ == 0) return false;
    if (cupsStartDocument(http_, queue_.c_str(), job_, docName.c_str(), format, 1) != HTTP_STATUS_CONTINUE) {
      cupsCancelJob2(http_, queue_.c_str(), job_, 0);
      job_ = 0;
      return false;
    }
    documentOpen_ = true;
    return true;
  }

  bool startPage() override { return documentOpen_; }

  bool write(const std::vector<std::uint8_t>& data, std::size_t& written) override {
    written = 0;
    if (!documentOpen_) return false;
    if (!data.empty() &&
        cupsWriteRequestData(http_, reinterpret_cast<const char*>(data.data()), data.size()) != HTTP_STATUS_CONTINUE) {
      return false;
    }
    written = data.size();
    return true;
  }

  bool endPage() override { return documentOpen_; }

  bool endDoc() override {
    if (!documentOpen_) return false;
    documentOpen_ = false;
    return cupsFinishDocument(http_, queue_.c_str()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  }

  bool close() override {
    if (http_ == nullptr) return false;
    if (documentOpen_) endDoc();
    httpClose(http_);
    http_ = nullptr;
    return true;
  }

 private:
  http_t* http_;
  std::string queue_;
  int job_ = 0;
  bool documentOpen_ = false;
};

class CupsSpooler final : public Spooler {
 public:
  std::unique_ptr<SpoolerPrinter> open(const std::string& name) override {
    if (name.empty() || name.find('\0') != std::string::npos) return nullptr;
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (http == nullptr) return nullptr;
    cups_dest_t* dest = cupsGetNamedDest(http, name.c_str(), nullptr);
    if (dest == nullptr) {
      httpClose(http);
      return nullptr;
    }
    cupsFreeDests(1, dest);
    return std::make_unique<CupsPrinter>(http, name);
  }
};

}  // namespace

std::shared_ptr<Spooler> systemSpooler() { return std::make_shared<CupsSpooler>(); }

}  // namespace varu::platform
