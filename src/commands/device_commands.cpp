#include "lib/command_bodies.h"

namespace varu {

// No device command is built in yet; each is declined until its body lands.
CommandBodies deviceCommandBodies() { return {}; }

}  // namespace varu
