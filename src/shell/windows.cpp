/*
 * Opens the program's GTK windows with their WebKit views and keeps them in a map by label. `open`
 * builds view and window, connects the signals, enters the record in the map and only then loads
 * the page. From there GTK and WebKit drive the code: the static handlers get the manager as user
 * data, look the window up by widget or view, and skip an event whose window is not in the map.
 * Hooks tell the owner when a view is made, a page commits or a window closes. The record ends in
 * `onDestroy`, and pointers handed out earlier end with it.
 */
#include "shell/windows.h"

#include "shell/origin.h"

namespace varu {

namespace {

// Answers a reference the caller must release, or null when the data is empty or cannot be
// decoded.
GdkPixbuf* decodeIcon(const std::string& png) {
  if (png.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* icon = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    icon = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf it hands out, so without a reference of our own the icon would go
    // with the loader below.
    if (icon) g_object_ref(icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return icon;
}

WebKitSettings* viewSettings() {
  WebKitSettings* settings = webkit_settings_new();
#ifdef VARU_TEST_BUILD
  // Test builds let the console reach standard output and allow the inspector
  // window (no inspector port: that needs WEBKIT_INSPECTOR_SERVER, cleared at start).
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  // Covers scripts that open a window without a user gesture; requests that come from a click end
  // in `onDecidePolicy` or `onCreate`.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  return settings;
}

}  // namespace

WindowManager::WindowManager(WebKitWebContext* context, std::string iconPng, bool automation, Hooks hooks)
    : context_(context), icon_(decodeIcon(iconPng)), automation_(automation), hooks_(std::move(hooks)) {}

WindowManager::~WindowManager() {
  if (icon_) g_object_unref(icon_);
}

// Both refusals come before anything is created, so a failure leaves nothing to undo. The pointer
// answered stays owned by the map and is valid until the window is destroyed.
Outcome<AppWindow*> WindowManager::open(const WindowRequest& request) {
  if (request.label.empty()) return Outcome<AppWindow*>::failure("janela sem rótulo");
  if (windows_.contains(request.label)) {
    return Outcome<AppWindow*>::failure("já existe uma janela com o rótulo " + request.label);
  }
  auto entry = std::make_unique<AppWindow>();
  AppWindow& w = *entry;
  w.label = request.label;
  // This reference belongs to the record and is given back in `onDestroy`; the view holds its own.
  w.contentManager = webkit_user_content_manager_new();

  // Views after the first share its web process (less memory, faster paint).
  WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second->view;
  WebKitSettings* settings = viewSettings();
  // The related view, context, content manager and automation flag can only be given at
  // construction, hence `g_object_new` instead of setters. A related view brings its context
  // along, so `web-context` is passed only for the first one.
  gpointer view = related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                         w.contentManager, "settings", settings, "is-controlled-by-automation",
                                         automation_, nullptr)
                          : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         w.contentManager, "settings", settings, "is-controlled-by-automation",
                                         automation_, nullptr);
  g_object_unref(settings);
  w.view = WEBKIT_WEB_VIEW(view);
  // At this point `w.window` is still null and the record is not in the map, so the hook must work
  // with the view and content manager it is given, not look the window up by label.
  if (hooks_.viewCreated) hooks_.viewCreated(w);

  w.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(w.window, request.title.c_str());
  gtk_window_set_default_size(w.window, request.width, request.height);
  if (icon_) gtk_window_set_icon(w.window, icon_);
  // The new view's floating reference is taken over by the window, which from here on keeps the
  // view alive.
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));

  // Each handler receives the bare manager pointer, so the manager must outlive its windows.
  g_signal_connect(w.window, "destroy", G_CALLBACK(&WindowManager::onDestroy), this);
  g_signal_connect(w.window, "window-state-event", G_CALLBACK(&WindowManager::onWindowState), this);
  g_signal_connect(w.view, "decide-policy", G_CALLBACK(&WindowManager::onDecidePolicy), this);
  g_signal_connect(w.view, "load-changed", G_CALLBACK(&WindowManager::onLoadChanged), this);
  g_signal_connect(w.view, "create", G_CALLBACK(&WindowManager::onCreate), this);
  g_signal_connect(w.view, "close", G_CALLBACK(&WindowManager::onClose), this);
  g_signal_connect(w.view, "web-process-terminated", G_CALLBACK(&WindowManager::onWebProcessTerminated), this);

  if (request.maximized) gtk_window_maximize(w.window);
  gtk_widget_show_all(GTK_WIDGET(w.window));
  // Entered before the load starts, because the handlers ignore a view they cannot find. Moving
  // the pointer leaves the record where it is, so `w` stays valid.
  windows_.emplace(request.label, std::move(entry));
  webkit_web_view_load_uri(w.view, request.uri.c_str());
  return Outcome<AppWindow*>::success(&w);
}

AppWindow* WindowManager::find(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

AppWindow* WindowManager::findByContentManager(WebKitUserContentManager* manager) {
  for (auto& [label, w] : windows_) {
    if (w->contentManager == manager) return w.get();
  }
  return nullptr;
}

AppWindow* WindowManager::findByView(WebKitWebView* view) {
  for (auto& [label, w] : windows_) {
    if (w->view == view) return w.get();
  }
  return nullptr;
}

AppWindow* WindowManager::findByWidget(GtkWidget* widget) {
  for (auto& [label, w] : windows_) {
    if (GTK_WIDGET(w->window) == widget) return w.get();
  }
  return nullptr;
}

// The list is a copy, so closing a window while walking it does not upset the loop, but the closed
// window's pointer then dangles.
std::vector<AppWindow*> WindowManager::all() {
  std::vector<AppWindow*> list;
  for (auto& [label, w] : windows_) list.push_back(w.get());
  return list;
}

void WindowManager::focus(AppWindow& window) {
  gtk_window_deiconify(window.window);
  gtk_widget_show(GTK_WIDGET(window.window));
  gtk_window_present(window.window);
}

void WindowManager::onDestroy(GtkWidget* widget, gpointer self) {
  auto* manager = static_cast<WindowManager*>(self);
  AppWindow* w = manager->findByWidget(widget);
  if (!w) return;
  // Copied because `erase` frees the record that holds the label. The `closing` hook runs first,
  // while the window can still be found and its content manager is alive.
  const std::string label = w->label;
  if (manager->hooks_.closing) manager->hooks_.closing(*w);
  g_object_unref(w->contentManager);
  manager->windows_.erase(label);
}

gboolean WindowManager::onWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer self) {
  if (AppWindow* w = static_cast<WindowManager*>(self)->findByWidget(widget)) {
    w->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    w->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  }
  return FALSE;
}

// TRUE means the decision was settled here; FALSE leaves it to WebKit's default handling, as for
// response decisions.
gboolean WindowManager::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Windows are opened through the window service only.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A `string_view` cannot be built from a null pointer, hence the fallback.
  const std::string_view target = uri ? uri : "";
  if (isOwnUri(target) || target == "about:blank") return FALSE;
  // Every other origin is refused, in the main frame and in frames alike.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void WindowManager::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* manager = static_cast<WindowManager*>(self);
  if (AppWindow* w = manager->findByView(view); w && manager->hooks_.pageCommitted) manager->hooks_.pageCommitted(*w);
}

// Null tells WebKit that no view was made for the request.
GtkWidget* WindowManager::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void WindowManager::onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                           gpointer self) {
  // A page whose process crashed (or ran out of memory) would leave the window blank
  // until the program is started again: load it anew. A process ended on purpose stays
  // ended, and a page that brings its process down again at once is not reloaded in a loop.
  constexpr gint64 kQuietMicros = 10 * G_USEC_PER_SEC;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  AppWindow* w = static_cast<WindowManager*>(self)->findByView(view);
  if (!w) return;
  const gint64 now = g_get_monotonic_time();
  // Zero means no recovery yet. After a reload at 100 s, a crash at 104 s is 4,000,000 µs later,
  // under the 10,000,000 limit, and is left alone; one at 115 s loads the page again. The time is
  // kept per window, so views sharing a web process each decide for themselves.
  if (w->lastRecovery != 0 && now - w->lastRecovery < kQuietMicros) return;
  w->lastRecovery = now;
  // Loaded by its address rather than reloaded: a process that died before the first
  // page committed leaves nothing to reload.
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && isOwnUri(uri)) webkit_web_view_load_uri(view, uri);
}

// Destroying the window runs `onDestroy` before the call returns, which frees `w`: nothing may use
// it afterwards.
void WindowManager::onClose(WebKitWebView* view, gpointer self) {
  if (AppWindow* w = static_cast<WindowManager*>(self)->findByView(view)) gtk_widget_destroy(GTK_WIDGET(w->window));
}

}  // namespace varu
