// The TEF exchange-file commands, as the page calls them.
#include "tef/tef_files.h"

namespace varu::tef {

void addTefCommands(CommandRegistry& registry) {
  registry.add("tef_read", &readTefFile, arg::text("dir"), arg::text("name"));
  registry.add("tef_write", &writeTefFile, arg::text("dir"), arg::text("name"), arg::text("content"));
  registry.add("tef_remove", &removeTefFile, arg::text("dir"), arg::text("name"));
}

}  // namespace varu::tef
