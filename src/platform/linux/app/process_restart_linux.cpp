#include "platform/process_restart.h"

#include <glib.h>

#include <string>
#include <vector>

namespace varu::platform {

std::vector<std::string> ownCommandLine() {
  std::vector<std::string> args;
  gchar* content = nullptr;
  gsize length = 0;
  if (g_file_get_contents("/proc/self/cmdline", &content, &length, nullptr)) {
    std::string current;
    for (gsize i = 0; i < length; ++i) {
      if (content[i] == '\0') {
        args.push_back(current);
        current.clear();
      } else {
        current += content[i];
      }
    }
    g_free(content);
  }
  return args;
}

bool startNewProcess(const std::string& program) {
  auto args = ownCommandLine();
  if (args.empty()) args.emplace_back();
  if (!program.empty()) {
    args[0] = program;
  } else {
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    if (!self) return false;
    args[0] = self;
    g_free(self);
  }
  std::vector<gchar*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The new process is an ordinary run: no automation session follows it.
  gchar** env = g_get_environ();
  for (const char* name : {"VARU_AUTOMATION", "WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"}) {
    env = g_environ_unsetenv(env, name);
  }
  const bool started = g_spawn_async(nullptr, argv.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
  g_strfreev(env);
  return started;
}

}  // namespace varu::platform
