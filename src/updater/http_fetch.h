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

struct HttpRequest {
  std::string url;
  std::map<std::string, std::string> headers;  // sent as given
  std::size_t maxBytes = 0;                    // the body is refused beyond this size
  const std::atomic<bool>* cancel = nullptr;   // set: the transfer stops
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
