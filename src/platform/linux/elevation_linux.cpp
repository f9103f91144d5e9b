#include "platform/elevation.h"

#include <unistd.h>

namespace varu::platform {

// The superuser stands for the administrator on this system.
bool isUserAnAdmin() { return geteuid() == 0; }

}  // namespace varu::platform
