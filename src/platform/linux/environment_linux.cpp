#include "platform/environment.h"

#include <cstdlib>

namespace varu::platform {

std::optional<std::string> getEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

bool setEnv(const char* name, const std::string& value) { return ::setenv(name, value.c_str(), 1) == 0; }

void unsetEnv(const char* name) { ::unsetenv(name); }

}  // namespace varu::platform
