#pragma once
// Every device command built into this program, added area by area.
#include "lib/app_handle.h"
#include "lib/command_registry.h"

namespace varu {

/// Adds the printer, serial port, barcode reader and TEF commands. The reader's
/// events go out through `app`.
void addDeviceCommands(CommandRegistry& registry, const AppHandle& app);

}  // namespace varu
