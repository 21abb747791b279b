// The GTK 3 / WebKitGTK 4.1 backend.
#include <cairo.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "halvora/host/platform.hpp"

namespace halvora::host {

namespace {

template <typename T>
struct Boxed {
  T value;
};

// The program icon, drawn like the splash's mark: a rounded square with a
// blue gradient and the short mark in white.
GdkPixbuf* drawProgramIcon(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  const double r = size / 4.0;
  cairo_new_sub_path(cr);
  cairo_arc(cr, size - r, r, r, -G_PI / 2, 0);
  cairo_arc(cr, size - r, size - r, r, 0, G_PI / 2);
  cairo_arc(cr, r, size - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, r, r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, size, size);
  cairo_pattern_add_color_stop_rgb(gradient, 0, 0x1a / 255.0, 0x73 / 255.0, 0xe8 / 255.0);
  cairo_pattern_add_color_stop_rgb(gradient, 1, 0x42 / 255.0, 0x85 / 255.0, 0xf4 / 255.0);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size * 0.36);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, "Hv", &extents);
  cairo_move_to(cr, (size - extents.width) / 2 - extents.x_bearing,
                (size - extents.height) / 2 - extents.y_bearing);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_show_text(cr, "Hv");
  cairo_destroy(cr);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
  cairo_surface_destroy(surface);
  return pixbuf;
}

class GtkPlatform;

class GtkWebWindow final : public WebWindow {
 public:
  GtkWebWindow(GtkPlatform& platform, const WindowSpec& desc, WebContentSpec content);
  ~GtkWebWindow() override = default;

  std::string label() const override { return label_; }
  std::string title() const override {
    const char* t = window_ ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
    return t ? t : "";
  }
  Size innerSize() const override {
    int w = 0, h = 0;
    if (window_) gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    return {w, h};
  }
  Size outerSize() const override {
    GdkWindow* g = window_ ? gtk_widget_get_window(window_) : nullptr;
    if (!g) return innerSize();
    GdkRectangle r{};
    gdk_window_get_frame_extents(g, &r);
    return {r.width, r.height};
  }
  double scaleFactor() const override {
    return window_ ? gtk_widget_get_scale_factor(window_) : 1.0;
  }
  std::string theme() const override {
    GtkSettings* s = gtk_settings_get_default();
    gboolean preferDark = FALSE;
    gchar* name = nullptr;
    g_object_get(s, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &name,
                 nullptr);
    gchar* lower = name ? g_ascii_strdown(name, -1) : nullptr;
    const bool dark = preferDark || (lower && g_strrstr(lower, "dark"));
    g_free(lower);
    g_free(name);
    return dark ? "dark" : "light";
  }
  bool isMaximized() const override {
    return window_ && gtk_window_is_maximized(GTK_WINDOW(window_));
  }
  bool isMinimized() const override { return hasState(GDK_WINDOW_STATE_ICONIFIED); }
  bool isFullscreen() const override { return hasState(GDK_WINDOW_STATE_FULLSCREEN); }
  bool isFocused() const override { return window_ && gtk_window_is_active(GTK_WINDOW(window_)); }
  bool isVisible() const override { return window_ && gtk_widget_get_visible(window_); }
  bool isDecorated() const override {
    return window_ && gtk_window_get_decorated(GTK_WINDOW(window_));
  }
  bool isResizable() const override {
    return window_ && gtk_window_get_resizable(GTK_WINDOW(window_));
  }
  void toggleMaximize() override { isMaximized() ? unmaximize() : maximize(); }
  void minimize() override {
    if (window_) gtk_window_iconify(GTK_WINDOW(window_));
  }
  void maximize() override {
    if (window_) gtk_window_maximize(GTK_WINDOW(window_));
  }
  void unmaximize() override {
    if (window_) gtk_window_unmaximize(GTK_WINDOW(window_));
  }
  void show() override {
    if (!window_) return;
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_present(GTK_WINDOW(window_));
  }
  void focus() override {
    if (!window_) return;
    gtk_window_present_with_time(GTK_WINDOW(window_), gtk_get_current_event_time());
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }
  void close() override {
    if (window_) gtk_window_close(GTK_WINDOW(window_));
  }
  std::string currentUri() const override {
    const char* u = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return u ? u : "";
  }
  void load(std::string_view uri) override {
    if (view_) webkit_web_view_load_uri(view_, std::string(uri).c_str());
  }
  void evaluate(std::string script, std::function<void(bool, std::string)> done) override;
  void snapshot(std::filesystem::path png, Completion done) override;

 private:
  bool hasState(GdkWindowState state) const {
    GdkWindow* g = window_ ? gtk_widget_get_window(window_) : nullptr;
    return g && (gdk_window_get_state(g) & state);
  }
  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
  static gboolean onMessage(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);
  void addBridge(WebKitUserContentManager* scripts);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction*, gpointer self);
  static gboolean onDocumentPolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean onPrint(WebKitWebView* view, WebKitPrintOperation* operation, gpointer self);
  // The engine's allow list for user scripts: the app's own pages only.
  const char* const* appPagePatterns() {
    if (appPagePattern_.empty()) appPagePattern_ = content_.scheme + "://localhost/*";
    appPagePatternList_[0] = appPagePattern_.c_str();
    appPagePatternList_[1] = nullptr;
    return appPagePatternList_;
  }

  GtkPlatform& platform_;
  std::string label_;
  WebContentSpec content_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string appPagePattern_;
  const char* appPagePatternList_[2] = {nullptr, nullptr};
};

class GtkPlatform final : public Platform {
 public:
  void initialize() override {
    // Frames reach the window through shared memory, not DMA-BUF buffers: the page is drawn
    // without GPU compositing anyway, and in the start-up bench the DMA-BUF path cost 50-100 ms
    // of every start, to the sign-in form and to the dashboard alike. A value the user has set
    // is kept.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    // No arguments: the program takes none, and GTK's own options stay unset.
    if (!gtk_init_check(nullptr, nullptr)) throw PlatformError("cannot open the display");
  }
  WebWindow& createWindow(const WindowSpec& desc, const WebContentSpec& content) override {
    windows_.push_back(std::make_unique<GtkWebWindow>(*this, desc, content));
    ++open_;
    return *windows_.back();
  }
  int runEventLoop() override {
    if (open_ > 0) gtk_main();
    return exitCode_;
  }
  void exit(int code) override {
    exitCode_ = code;
    if (gtk_main_level() > 0) gtk_main_quit();
  }
  void windowClosed() {
    // The last window closing ends the program; nothing else keeps it alive.
    if (--open_ == 0) exit(0);
  }
  void schedule(std::chrono::milliseconds delay, std::function<void()> task) override {
    auto* box = new Boxed<std::function<void()>>{std::move(task)};
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
          static_cast<Boxed<std::function<void()>>*>(data)->value();
          return G_SOURCE_REMOVE;
        },
        box, [](gpointer data) { delete static_cast<Boxed<std::function<void()>>*>(data); });
  }
  void openExternal(const std::string& uri, Completion done) override {
    auto* box = new Boxed<Completion>{std::move(done)};
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Boxed<Completion>> box(static_cast<Boxed<Completion>*>(data));
          GError* error = nullptr;
          if (g_app_info_launch_default_for_uri_finish(result, &error)) {
            box->value(std::nullopt);
          } else {
            box->value(
                std::string(error ? error->message : "the system could not open the address"));
            g_clear_error(&error);
          }
        },
        box);
  }
  void notify(const Notification& n, Completion done) override {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
      done(std::string(error ? error->message : "no session bus"));
      g_clear_error(&error);
      return;
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    auto* box = new Boxed<Completion>{std::move(done)};
    g_dbus_connection_call(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify",
        g_variant_new("(susssasa{sv}i)", "Halvora", 0u, n.icon.c_str(), n.title.c_str(),
                      n.body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Boxed<Completion>> box(static_cast<Boxed<Completion>*>(data));
          GError* error = nullptr;
          GVariant* answer =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (answer) {
            g_variant_unref(answer);
            box->value(std::nullopt);
          } else {
            box->value(std::string(error ? error->message : "the notification service failed"));
            g_clear_error(&error);
          }
        },
        box);
    g_object_unref(bus);
  }
  void createTray(const TraySpec& desc) override;
  std::filesystem::path userDataDirectory(std::string_view identifier) const override {
    return std::filesystem::path(g_get_user_data_dir()) / identifier;
  }
  std::filesystem::path userCacheDirectory(std::string_view identifier) const override {
    return std::filesystem::path(g_get_user_cache_dir()) / identifier;
  }

 private:
  std::vector<std::unique_ptr<GtkWebWindow>> windows_;
  // The tray entry lives until the process ends; its handlers with it.
  TraySpec tray_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* trayMenu_ = nullptr;
  int open_ = 0;
  int exitCode_ = 0;
};

// Indicator hosts take the image as a file; the icon is drawn once into the
// user's runtime folder, which is private to the user and cleared at logout.
void GtkPlatform::createTray(const TraySpec& desc) {
  if (indicator_) throw PlatformError("the tray entry exists already");
  tray_ = desc;
  const std::filesystem::path folder = std::filesystem::path(g_get_user_runtime_dir()) / "halvora";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path iconPath = folder / "tray-icon.png";
  GdkPixbuf* icon = drawProgramIcon(64);
  GError* error = nullptr;
  const gboolean saved = gdk_pixbuf_save(icon, iconPath.c_str(), "png", &error, nullptr);
  g_object_unref(icon);
  if (!saved) {
    const std::string why = error ? error->message : "cannot write the tray icon";
    g_clear_error(&error);
    throw PlatformError(why);
  }

  trayMenu_ = gtk_menu_new();
  GtkWidget* first = nullptr;
  for (std::size_t i = 0; i < tray_.menu.size(); ++i) {
    GtkWidget* item = gtk_menu_item_new_with_label(tray_.menu[i].text.c_str());
    if (!item) throw PlatformError("cannot create the menu item " + tray_.menu[i].id);
    g_object_set_data(G_OBJECT(item), "halvora-index", GSIZE_TO_POINTER(i));
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer raw) {
                       auto* self = static_cast<GtkPlatform*>(raw);
                       const auto index =
                           GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), "halvora-index"));
                       if (self->tray_.onMenu && index < self->tray_.menu.size())
                         self->tray_.onMenu(self->tray_.menu[index].id);
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(trayMenu_), item);
    if (!first) first = item;
  }
  gtk_widget_show_all(trayMenu_);

  // A unique id per process: the host tells entries apart by it.
  const std::string id = "halvora-" + std::to_string(static_cast<long>(getpid()));
  indicator_ =
      app_indicator_new(id.c_str(), iconPath.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator_) throw PlatformError("cannot create the tray entry");
  app_indicator_set_icon_full(indicator_, iconPath.c_str(), tray_.tooltip.c_str());
  app_indicator_set_title(indicator_, tray_.tooltip.c_str());
  app_indicator_set_menu(indicator_, GTK_MENU(trayMenu_));
  // Indicator hosts report no clicks on the entry; the middle button is their
  // activation, which does what the first menu item does.
  if (first) app_indicator_set_secondary_activate_target(indicator_, first);
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

GtkWebWindow::GtkWebWindow(GtkPlatform& platform, const WindowSpec& desc, WebContentSpec content)
    : platform_(platform), label_(desc.label), content_(std::move(content)) {
  std::error_code ec;
  std::filesystem::create_directories(content_.dataDirectory, ec);
  std::filesystem::create_directories(content_.cacheDirectory, ec);

  // Storage in the user's data folder, so the client store and the refresh
  // cookie survive restarts.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", content_.dataDirectory.c_str(), "base-cache-directory",
      content_.cacheDirectory.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(context);
  webkit_cookie_manager_set_persistent_storage(cookies,
                                               (content_.dataDirectory / "cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  // The page (halvora://localhost) and the service are different sites, so the refresh cookie
  // the service sets on a sign-in answer is a third-party cookie to the engine. Under the
  // engine's default ("no third party") it is kept today only because of how the engine
  // treats a page of a custom scheme; a change there would silently end every sign-in at the
  // first token expiry. Accepting always admits nothing else: the view only ever shows the
  // app's own pages (navigations elsewhere are refused), and its content policy admits calls
  // and frames of the service and the payment checkout only.
  webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);

  // Secure and CORS-enabled, not local: module scripts do not run from a local scheme.
  webkit_web_context_register_uri_scheme(context, content_.scheme.c_str(),
                                         &GtkWebWindow::onSchemeRequest, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, content_.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, content_.scheme.c_str());

  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  addBridge(scripts);
  const char* const* appPages = appPagePatterns();
  for (const auto& source : content_.documentStartScripts) {
    WebKitUserScript* s =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, appPages, nullptr);
    webkit_user_content_manager_add_script(scripts, s);
    webkit_user_script_unref(s);
  }

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", scripts, nullptr));
  g_object_unref(scripts);
  g_object_unref(context);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, desc.developerTools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Forms and lists gain nothing from GPU compositing, and setting it up (software GL on a PC
  // without a usable driver) held the first frame back about 2 s in the start-up bench and cost
  // about 100 MB of the program's memory.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), desc.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), desc.innerSize.width, desc.innerSize.height);
  gtk_widget_set_size_request(GTK_WIDGET(view_), desc.minInnerSize.width, desc.minInnerSize.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), desc.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), desc.decorations);
  if (desc.centred) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(&GtkWebWindow::onDestroy), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWebWindow::onDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&GtkWebWindow::onCreate), this);
  g_signal_connect(view_, "print", G_CALLBACK(&GtkWebWindow::onPrint), this);
  GList* icons = nullptr;
  for (const int size : {32, 128, 256}) icons = g_list_append(icons, drawProgramIcon(size));
  gtk_window_set_icon_list(GTK_WINDOW(window_), icons);
  g_list_free_full(icons, g_object_unref);

  const std::string start = content_.scheme + "://localhost" + content_.startPath;
  webkit_web_view_load_uri(view_, start.c_str());
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void GtkWebWindow::onSchemeRequest(WebKitURISchemeRequest* request, gpointer raw) {
  auto* self = static_cast<GtkWebWindow*>(raw);
  std::string target = webkit_uri_scheme_request_get_path(request);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (const auto q = uri.find('?'); q != std::string::npos) target += uri.substr(q);
  content::Response r = self->content_.serve(target);

  auto* body = new std::string(std::move(r.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  const std::string type(r.contentType);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // Own headers replace the defaults, so the content type goes in again.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  if (!r.contentSecurityPolicy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                r.contentSecurityPolicy.c_str());
  }
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// The message handler lives in an isolated script world that only the top
// frame gets, so frames of other sites (the payment checkout) cannot reach the
// host. The page's world talks to it through DOM events carrying JSON text.
void GtkWebWindow::addBridge(WebKitUserContentManager* scripts) {
  const std::string world = "halvora-bridge";
  const std::string relay = R"JS((() => {
  const handler = window.webkit.messageHandlers[")JS" +
                            content_.bridgeName + R"JS("];
  const reply = (answer) => document.dispatchEvent(new CustomEvent('halvora:reply', { detail: JSON.stringify(answer) }));
  document.addEventListener('halvora:invoke', (event) => {
    let call;
    try { call = JSON.parse(String(event.detail)); } catch { return; }
    handler.postMessage({ facility: call.facility, command: call.command, args: call.args }).then(
      (value) => reply({ id: call.id, ok: true, value: value === undefined ? null : value }),
      (error) => reply({ id: call.id, ok: false, error: String((error && error.message) || error) }));
  });
})();)JS";
  const std::string invoke = R"JS((() => {
  const pending = new Map();
  let last = 0;
  document.addEventListener('halvora:reply', (event) => {
    let answer;
    try { answer = JSON.parse(String(event.detail)); } catch { return; }
    const call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (answer.ok) call.resolve(answer.value); else call.reject(new Error(answer.error));
  });
  const invoke = (facility, command, args = {}) => new Promise((resolve, reject) => {
    const id = ++last;
    pending.set(id, { resolve, reject });
    const detail = JSON.stringify({ id, facility: String(facility), command: String(command), args });
    document.dispatchEvent(new CustomEvent('halvora:invoke', { detail }));
  });
  Object.defineProperty(window, '__HALVORA__', { value: Object.freeze({ invoke }) });
})();)JS";
  // Both halves go only into the app's own pages: a page of another origin that the view
  // shows anyway finds neither the relay nor window.__HALVORA__.
  const char* const* appPages = appPagePatterns();
  WebKitUserScript* relayScript = webkit_user_script_new_for_world(
      relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), appPages, nullptr);
  webkit_user_content_manager_add_script(scripts, relayScript);
  webkit_user_script_unref(relayScript);
  WebKitUserScript* invokeScript =
      webkit_user_script_new(invoke.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, appPages, nullptr);
  webkit_user_content_manager_add_script(scripts, invokeScript);
  webkit_user_script_unref(invokeScript);

  const std::string signal = "script-message-with-reply-received::" + content_.bridgeName;
  g_signal_connect(scripts, signal.c_str(), G_CALLBACK(&GtkWebWindow::onMessage), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      scripts, content_.bridgeName.c_str(), world.c_str());
}

gboolean GtkWebWindow::onMessage(WebKitUserContentManager*, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer raw) {
  auto* self = static_cast<GtkWebWindow*>(raw);
  gchar* json = jsc_value_to_json(value, 0);
  const std::string message = json ? json : "";
  g_free(json);
  webkit_script_message_reply_ref(reply);
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  // The message carries no address of its own; the page the view shows is the one that
  // sent it (the handler lives in the top frame only).
  const char* page = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
  self->content_.onMessage(message, page ? page : "", [reply, js](bool ok, std::string answer) {
    if (ok) {
      JSCValue* result = jsc_value_new_from_json(js, answer.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
    } else {
      webkit_script_message_reply_return_error_message(reply, answer.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  });
  return TRUE;
}

void GtkWebWindow::onDestroy(GtkWidget*, gpointer raw) {
  auto* self = static_cast<GtkWebWindow*>(raw);
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->platform_.windowClosed();
}

gboolean GtkWebWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer raw) {
  auto* self = static_cast<GtkWebWindow*>(raw);
  WebKitURIRequest* request = nullptr;
  bool topLevel = false;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      // The engine does not say here whether a navigation is the page's or a frame's
      // (WebKitGTK 2.50 has no main-frame flag on the action); a new window is top-level.
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      request = webkit_navigation_action_get_request(action);
      topLevel = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // Here it does: a frame's navigation that turns out to be the page's is stopped before
      // its document replaces the app.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      request = webkit_response_policy_decision_get_request(response);
      topLevel = true;
      break;
    }
    default:
      return FALSE;
  }
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // A window for a document of the page's (a PDF) is made in onCreate.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && self->content_.allowDocumentWindow &&
      self->content_.allowDocumentWindow(uri ? uri : ""))
    return FALSE;
  // A file dropped onto the window is refused here too: the view never navigates to a local file.
  if (!self->content_.allowNavigation ||
      !self->content_.allowNavigation(uri ? uri : "", topLevel)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// A window of its own for a document the page opens: the engine's viewer shows a PDF there. It
// is related to the app's view (so that it can show the page's blob: documents and the page
// keeps a handle on it), but gets an empty script set: no bridge, no host scripts.
GtkWidget* GtkWebWindow::onCreate(WebKitWebView* view, WebKitNavigationAction*, gpointer raw) {
  auto* self = static_cast<GtkWebWindow*>(raw);
  if (!self->content_.allowDocumentWindow) return nullptr;
  WebKitUserContentManager* none = webkit_user_content_manager_new();
  auto* document = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view,
                                                "user-content-manager", none, nullptr));
  g_object_unref(none);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Prescription");
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 1000);
  if (self->window_) gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(self->window_));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(document));
  g_signal_connect(document, "decide-policy", G_CALLBACK(&GtkWebWindow::onDocumentPolicy), self);
  g_signal_connect(document, "print", G_CALLBACK(&GtkWebWindow::onPrint), self);
  g_signal_connect_swapped(document, "ready-to-show", G_CALLBACK(gtk_widget_show_all), window);
  g_signal_connect_swapped(document, "close", G_CALLBACK(gtk_widget_destroy), window);
  return GTK_WIDGET(document);
}

gboolean GtkWebWindow::onDocumentPolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer raw) {
  auto* self = static_cast<GtkWebWindow*>(raw);
  WebKitURIRequest* request = nullptr;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    request =
        webkit_response_policy_decision_get_request(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  } else {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    request = webkit_navigation_action_get_request(action);
  }
  const char* found = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string uri = found ? found : "";
  if (self->content_.allowDocumentWindow(uri)) return FALSE;
  // A link in the document follows the app's rules (web, mail and phone addresses go to the
  // system), but nothing else is ever shown here, the app's own pages least of all.
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE && self->content_.allowNavigation)
    self->content_.allowNavigation(uri, true);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean GtkWebWindow::onPrint(WebKitWebView* view, WebKitPrintOperation* operation, gpointer raw) {
  auto* self = static_cast<GtkWebWindow*>(raw);
  const char* uri = webkit_web_view_get_uri(view);
  if (self->content_.interceptPrint && self->content_.interceptPrint(uri ? uri : "")) return TRUE;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  webkit_print_operation_run_dialog(operation, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
  return TRUE;
}

void GtkWebWindow::evaluate(std::string script, std::function<void(bool, std::string)> done) {
  if (!view_) return done(false, "the window is gone");
  auto* box = new Boxed<std::function<void(bool, std::string)>>{std::move(done)};
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Boxed<std::function<void(bool, std::string)>>> box(
            static_cast<Boxed<std::function<void(bool, std::string)>>*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          box->value(false, error ? error->message : "script failed");
          g_clear_error(&error);
          return;
        }
        gchar* json = jsc_value_to_json(value, 0);
        box->value(true, json ? json : "null");
        g_free(json);
        g_object_unref(value);
      },
      box);
}

void GtkWebWindow::snapshot(std::filesystem::path png, Completion done) {
  if (!view_) return done(std::string("the window is gone"));
  auto* box =
      new Boxed<std::pair<std::filesystem::path, Completion>>{{std::move(png), std::move(done)}};
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Boxed<std::pair<std::filesystem::path, Completion>>> box(
            static_cast<Boxed<std::pair<std::filesystem::path, Completion>>*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!surface) {
          box->value.second(std::string(error ? error->message : "no snapshot"));
          g_clear_error(&error);
          return;
        }
        const auto status = cairo_surface_write_to_png(surface, box->value.first.c_str());
        cairo_surface_destroy(surface);
        box->value.second(status == CAIRO_STATUS_SUCCESS
                              ? std::nullopt
                              : std::optional<std::string>("cannot write the png"));
      },
      box);
}

}  // namespace

std::unique_ptr<Platform> makeDefaultPlatform() { return std::make_unique<GtkPlatform>(); }

}  // namespace halvora::host
