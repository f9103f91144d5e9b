#include "shell/main_loop.h"

#include <glib.h>

namespace varu {

namespace {

gboolean runQueued(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void dropQueued(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void runOnMainLoop(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, &runQueued, new std::function<void()>(std::move(work)), &dropQueued);
}

bool onMainThread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace varu
