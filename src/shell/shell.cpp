#include "shell/shell.h"

#include "lib/arguments.h"
#include "platform/app_paths.h"
#include "scanner/serial_scanner.h"
#include "shell/app_scheme.h"
#include "shell/main_loop.h"
#include "shell/origin.h"

namespace varu {

namespace {

using Json = nlohmann::json;
using Answer = Outcome<Json>;

constexpr std::chrono::milliseconds kReaderStopWait{1000};

WebKitWebContext* newWebContext(const std::string& identifier) {
  const auto folder = platform::webviewDataFolder(identifier);
  const std::string data = (folder / "data").string();
  const std::string cache = (folder / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // One application page per window, no history to go back to: no page cache.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

Answer notAvailable(const std::string& service, const std::string& operation) {
  return Answer::failure("operação " + service + "." + operation + " não disponível neste programa");
}

Json sizeJson(int width, int height) { return {{"width", width}, {"height", height}}; }
Json positionJson(int x, int y) { return {{"x", x}, {"y", y}}; }

// A window size from the page: a positive count up to a sane screen size.
Outcome<int> dimension(const Json& args, const char* key, int fallback) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return Outcome<int>::success(fallback);
  auto n = readCount(*it, 16384);
  if (!n.ok() || n.value() == 0) return Outcome<int>::failure(std::string("tamanho inválido: ") + key);
  return Outcome<int>::success(static_cast<int>(n.value()));
}

std::string textArg(const Json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Shell::Shell(const AppContext& app, CommandBodies bodies, std::unique_ptr<SqlService> sql, Options options)
    : app_(app),
      options_(std::move(options)),
      dispatcher_(std::move(bodies), appHandle()),
      sql_(std::move(sql)),
      context_(newWebContext(app.config.identifier)) {
  registerAppScheme(context_);
#ifdef VARU_TEST_BUILD
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&Shell::onAutomationStarted), this);
  }
#endif
  WindowManager::Hooks hooks;
  hooks.viewCreated = [this](AppWindow& w) { bridge_->attach(w); };
  hooks.pageCommitted = [this](AppWindow& w) {
    events_.forget(w.view);
    // A page that used the database went away: whatever it left open is undone.
    if (w.usedSql && sql_) sql_->pageReloaded();
    w.usedSql = false;
  };
  hooks.closing = [this](AppWindow& w) {
    events_.forget(w.view);
    if (w.label == app_.config.mainWindow.label) gtk_main_quit();
  };
  windows_ = std::make_unique<WindowManager>(context_, app.iconPng, options_.automation, std::move(hooks));
  bridge_ = std::make_unique<Bridge>(*windows_, dispatcher_,
                                     [this](AppWindow& caller, const std::string& service, const std::string& op,
                                            const Json& args, ResponderPtr responder) {
                                       callService(caller, service, op, args, std::move(responder));
                                     });
}

Shell::~Shell() {
  // The serial reader posts its events through this shell's event hub: it ends
  // before the hub goes, so a line read during shutdown touches nothing destroyed.
  scanner::stopSerialReaderAndWait(kReaderStopWait);
}

AppHandle Shell::appHandle() {
  return AppHandle{[this](const std::string& event, const Json& payload) { events_.post(event, payload); }};
}

Outcome<AppWindow*> Shell::openMainWindow() {
  const auto& w = app_.config.mainWindow;
  return windows_->open(WindowRequest{w.label, appPageUri(w.url), w.title, w.width, w.height, w.maximized});
}

Outcome<Nothing> Shell::run() {
  if (!options_.automation) {
    auto opened = openMainWindow();
    if (!opened.ok()) return Outcome<Nothing>::failure(opened.error());
  }
  gtk_main();
  return Outcome<Nothing>::success({});
}

void Shell::onSecondInstance() {
  // Forwarded arguments and working directory are not used.
  if (AppWindow* main = windows_->find(app_.config.mainWindow.label)) WindowManager::focus(*main);
}

AppWindow* Shell::target(AppWindow& caller, const Json& args) {
  const std::string label = textArg(args, "label");
  return label.empty() ? &caller : windows_->find(label);
}

void Shell::callService(AppWindow& caller, const std::string& service, const std::string& operation,
                        const Json& args, ResponderPtr responder) {
  if (!app_.access.allows(caller.label, service, operation)) {
    responder->respond(
        Answer::failure("operação " + service + "." + operation + " não permitida na janela " + caller.label));
    return;
  }
  if (service == "sql") return callSql(caller, operation, args, std::move(responder));
  if (service == "process" && operation == "restart") {
    // The new run has started and this one is ending: the call succeeded.
    const bool restarted = options_.restart && options_.restart();
    responder->respond(restarted ? Answer::success(nullptr) : Answer::failure("não foi possível reiniciar"));
    return;
  }
  if (service == "updater") return callUpdater(operation, args, std::move(responder));
  if (service == "event") return responder->respond(eventOperation(caller, operation, args));
  if (service == "window") return responder->respond(windowOperation(caller, operation, args));
  if (service == "webview") return responder->respond(webviewOperation(caller, operation, args));
  if (service == "app") return responder->respond(appOperation(operation));
  responder->respond(notAvailable(service, operation));
}

void Shell::callSql(AppWindow& caller, const std::string& operation, const Json& args, ResponderPtr responder) {
  if (!sql_) return responder->respond(Answer::failure("serviço SQL indisponível"));
  caller.usedSql = true;
  // The service answers on its worker thread; the page is answered on the main loop.
  SqlService::Reply reply = [responder](Outcome<Json> outcome) {
    runOnMainLoop([responder, outcome = std::move(outcome)] { responder->respond(outcome); });
  };
  if (operation == "load") return sql_->load(args, std::move(reply));
  if (operation == "execute") return sql_->execute(args, std::move(reply));
  if (operation == "select") return sql_->select(args, std::move(reply));
  if (operation == "batch") return sql_->batch(args, std::move(reply));
  if (operation == "close") return sql_->close(args, std::move(reply));
  responder->respond(notAvailable("sql", operation));
}

void Shell::callUpdater(const std::string& operation, const Json& args, ResponderPtr responder) {
  auto& updater = options_.updater;
  if (!updater) return responder->respond(Answer::failure("o atualizador não está disponível neste programa"));
  // The service answers on its worker thread; the page is answered on the main loop.
  updater::UpdaterService::Reply reply = [responder](Outcome<Json> outcome) {
    runOnMainLoop([responder, outcome = std::move(outcome)] { responder->respond(outcome); });
  };
  if (operation == "check") return updater->check(args, std::move(reply));
  if (operation == "download") return updater->download(args, std::move(reply));
  if (operation == "install") return updater->install(args, std::move(reply));
  if (operation == "download_and_install") return updater->downloadAndInstall(args, std::move(reply));
  responder->respond(notAvailable("updater", operation));
}

Answer Shell::eventOperation(AppWindow& caller, const std::string& operation, const Json& args) {
  const std::string event = textArg(args, "event");
  if (event.empty()) return Answer::failure("evento sem nome");
  if (operation == "listen") {
    events_.listen(caller.view, event);
    return Answer::success(nullptr);
  }
  if (operation == "unlisten") {
    events_.unlisten(caller.view, event);
    return Answer::success(nullptr);
  }
  const Json payload = args.contains("payload") ? args.at("payload") : Json(nullptr);
  if (operation == "emit") {
    events_.emit(event, payload);
    return Answer::success(nullptr);
  }
  if (operation == "emit_to") {
    AppWindow* to = windows_->find(textArg(args, "target"));
    if (!to) return Answer::failure("janela não encontrada: " + textArg(args, "target"));
    events_.emit(event, payload, to->view);
    return Answer::success(nullptr);
  }
  return notAvailable("event", operation);
}

Answer Shell::windowOperation(AppWindow& caller, const std::string& operation, const Json& args) {
  if (operation == "get_all_windows") {
    Json labels = Json::array();
    for (AppWindow* w : windows_->all()) labels.push_back(w->label);
    return Answer::success(labels);
  }
  AppWindow* w = target(caller, args);
  if (!w) return Answer::failure("janela não encontrada: " + textArg(args, "label"));
  GtkWindow* gw = w->window;
  GtkWidget* widget = GTK_WIDGET(gw);
  if (operation == "set_focus") {
    WindowManager::focus(*w);
    return Answer::success(nullptr);
  }
  if (operation == "toggle_maximize") {
    if (gtk_window_is_maximized(gw)) gtk_window_unmaximize(gw);
    else gtk_window_maximize(gw);
    return Answer::success(nullptr);
  }
  if (operation == "title") return Answer::success(gtk_window_get_title(gw) ? gtk_window_get_title(gw) : "");
  if (operation == "is_minimized") return Answer::success(w->minimized);
  if (operation == "is_maximized") return Answer::success(static_cast<bool>(gtk_window_is_maximized(gw)));
  if (operation == "is_fullscreen") return Answer::success(w->fullscreen);
  if (operation == "is_focused") return Answer::success(static_cast<bool>(gtk_window_is_active(gw)));
  if (operation == "is_decorated") return Answer::success(static_cast<bool>(gtk_window_get_decorated(gw)));
  if (operation == "is_resizable") return Answer::success(static_cast<bool>(gtk_window_get_resizable(gw)));
  if (operation == "is_visible") return Answer::success(static_cast<bool>(gtk_widget_get_visible(widget)));
  if (operation == "scale_factor") return Answer::success(gtk_widget_get_scale_factor(widget));
  const int scale = gtk_widget_get_scale_factor(widget);
  if (operation == "inner_size") {
    return Answer::success(sizeJson(gtk_widget_get_allocated_width(widget) * scale,
                                    gtk_widget_get_allocated_height(widget) * scale));
  }
  if (operation == "outer_size") {
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk) return Answer::success(sizeJson(0, 0));
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    return Answer::success(sizeJson(frame.width * scale, frame.height * scale));
  }
  if (operation == "inner_position" || operation == "outer_position") {
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk) return Answer::success(positionJson(0, 0));
    if (operation == "outer_position") {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      return Answer::success(positionJson(frame.x * scale, frame.y * scale));
    }
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    return Answer::success(positionJson(x * scale, y * scale));
  }
  return notAvailable("window", operation);
}

Answer Shell::webviewOperation(AppWindow& caller, const std::string& operation, const Json& args) {
  if (operation == "get_all_webviews") {
    Json labels = Json::array();
    for (AppWindow* w : windows_->all()) labels.push_back(w->label);
    return Answer::success(labels);
  }
  if (operation == "create_webview_window") {
    const std::string uri = appPageUri(textArg(args, "url"));
    if (uri.empty()) return Answer::failure("endereço fora da aplicação: " + textArg(args, "url"));
    auto width = dimension(args, "width", 800);
    auto height = dimension(args, "height", 600);
    if (!width.ok()) return Answer::failure(width.error());
    if (!height.ok()) return Answer::failure(height.error());
    const std::string title = textArg(args, "title");
    auto opened = windows_->open(WindowRequest{textArg(args, "label"), uri,
                                               title.empty() ? app_.config.productName : title, width.value(),
                                               height.value(), false});
    if (!opened.ok()) return Answer::failure(opened.error());
    return Answer::success(nullptr);
  }
  AppWindow* w = target(caller, args);
  if (!w) return Answer::failure("janela não encontrada: " + textArg(args, "label"));
  GtkWidget* view = GTK_WIDGET(w->view);
  GtkAllocation box;
  gtk_widget_get_allocation(view, &box);
  const int scale = gtk_widget_get_scale_factor(view);
  if (operation == "webview_position") return Answer::success(positionJson(box.x * scale, box.y * scale));
  if (operation == "webview_size") return Answer::success(sizeJson(box.width * scale, box.height * scale));
#ifdef VARU_TEST_BUILD
  if (operation == "internal_toggle_devtools") {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(w->view);
    if (webkit_web_inspector_get_web_view(inspector)) webkit_web_inspector_close(inspector);
    else webkit_web_inspector_show(inspector);
    return Answer::success(nullptr);
  }
#endif
  return notAvailable("webview", operation);
}

Answer Shell::appOperation(const std::string& operation) {
  if (operation == "version") return Answer::success(app_.config.version);
  if (operation == "name") return Answer::success(app_.config.productName);
  return notAvailable("app", operation);
}

#ifdef VARU_TEST_BUILD
void Shell::onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->app_.config.productName.c_str());
  const auto& v = shell->app_.config.semanticVersion;
  webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                      static_cast<guint64>(v.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&Shell::onAutomationCreateView), self);
}

WebKitWebView* Shell::onAutomationCreateView(WebKitAutomationSession*, gpointer self) {
  // The session's first browsing context is the window `main`, opened as configured.
  auto* shell = static_cast<Shell*>(self);
  if (shell->windows_->find(shell->app_.config.mainWindow.label)) return nullptr;
  auto opened = shell->openMainWindow();
  return opened.ok() ? opened.value()->view : nullptr;
}
#endif

}  // namespace varu
