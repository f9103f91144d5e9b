#pragma once
// The program's windows: each a GTK window holding one web view with a user-content
// manager of its own, so a message tells which window sent it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "lib/outcome.h"

namespace varu {

struct AppWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* contentManager = nullptr;
  bool minimized = false;
  bool fullscreen = false;
  bool usedSql = false;
  gint64 lastRecovery = 0;  // monotonic µs of the last reload after the page's process died
};

struct WindowRequest {
  std::string label;
  std::string uri;  // already on the application's origin
  std::string title;
  int width = 0;
  int height = 0;
  bool maximized = false;
};

class WindowManager {
 public:
  struct Hooks {
    std::function<void(AppWindow&)> viewCreated;    // before the first page loads
    std::function<void(AppWindow&)> pageCommitted;  // the main frame (re)loaded
    std::function<void(AppWindow&)> closing;        // the window is going away
  };

  WindowManager(WebKitWebContext* context, std::string iconPng, bool automation, Hooks hooks);
  ~WindowManager();

  /// Opens a window with a new web view (refused when the label is taken).
  Outcome<AppWindow*> open(const WindowRequest& request);

  AppWindow* find(const std::string& label);
  AppWindow* findByContentManager(WebKitUserContentManager* manager);
  std::vector<AppWindow*> all();

  /// Un-minimizes, shows and focuses the window.
  static void focus(AppWindow& window);

 private:
  static void onDestroy(GtkWidget* widget, gpointer self);
  static gboolean onWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void onClose(WebKitWebView* view, gpointer self);
  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  AppWindow* findByWidget(GtkWidget* widget);
  AppWindow* findByView(WebKitWebView* view);

  WebKitWebContext* context_;
  GdkPixbuf* icon_ = nullptr;
  bool automation_;
  Hooks hooks_;
  std::map<std::string, std::unique_ptr<AppWindow>> windows_;
};

}  // namespace varu
