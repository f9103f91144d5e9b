#pragma once
// The updater's HTTP requests (libcurl): HTTPS only, with the system's proxy
// settings and certificate store; plain HTTP to a loopback address only in test
// builds.
#include <atomic>
#include <cstddef>
#include <map>
#include <string>

#include "lib/outcome.h"

namespace varu::updater {

/// How long a transfer may take: a server that holds the request, or sends its answer a
/// byte at a time, ends it with an error instead of holding the updater.
struct TransferLimits {
  long connectMs = 15000;       // to reach the server (TLS handshake included)
  long totalMs = 60000;         // the whole transfer, from the start to the last byte
  long slowBytesPerSecond = 1;  // slower than this...
  long slowSeconds = 30;        // ...for this long ends the transfer
};

struct HttpRequest {
  std::string url;
  std::map<std::string, std::string> headers;  // sent as given
  std::size_t maxBytes = 0;                    // the body is refused beyond this size
  const std::atomic<bool>* cancel = nullptr;   // set: the transfer stops
  TransferLimits limits;
};

struct HttpAnswer {
  long status = 0;
  std::string body;  // fetchText only
};

/// Whether the updater may fetch this address: https://, or (test builds only)
/// http:// to 127.0.0.1, ::1 or localhost.
bool addressAllowed(const std::string& url);

/// True when both addresses have the same scheme, host and port.
bool sameOrigin(const std::string& a, const std::string& b);

/// GET into memory.
Outcome<HttpAnswer> fetchText(const HttpRequest& request);

/// GET into the file behind `fd` (written from its current position). A status
/// outside 200-299 leaves what was written and answers the status.
Outcome<HttpAnswer> fetchToFile(const HttpRequest& request, int fd);

}  // namespace varu::updater
