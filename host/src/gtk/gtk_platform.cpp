// The GTK 3 / WebKitGTK 4.1 backend.
#include <cairo.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libsoup/soup.h>
#include <poppler-document.h>
#include <poppler-page.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "halvora/host/desktop.hpp"
#include "halvora/host/navigation.hpp"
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

// The work area of the monitor the program opens on (the screen less panels and docks).
Size monitorWorkArea() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

// Room for the title bar and borders the window manager adds around a decorated window.
constexpr Size kWindowFrame{16, 48};

// A new top-level window's default size, within the monitor's work area.
void sizeWithinScreen(GtkWindow* window, Size wanted) {
  const Size fitted = fitWithin(wanted, monitorWorkArea(), kWindowFrame);
  gtk_window_set_default_size(window, fitted.width, fitted.height);
}

// A desktop program's context menu instead of the engine's browser menu.
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                       gpointer) {
  ContextTarget target;
  target.editable = webkit_hit_test_result_context_is_editable(hit);
  target.link = webkit_hit_test_result_context_is_link(hit);
  const auto actions = contextMenuFor(target);
  webkit_context_menu_remove_all(menu);
  if (actions.empty()) return TRUE;  // no menu at all
  for (const ContextAction action : actions) {
    WebKitContextMenuAction stock = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
    switch (action) {
      case ContextAction::Cut:
        stock = WEBKIT_CONTEXT_MENU_ACTION_CUT;
        break;
      case ContextAction::Copy:
        stock = WEBKIT_CONTEXT_MENU_ACTION_COPY;
        break;
      case ContextAction::Paste:
        stock = WEBKIT_CONTEXT_MENU_ACTION_PASTE;
        break;
      case ContextAction::SelectAll:
        stock = WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL;
        break;
      case ContextAction::CopyLink:
        stock = WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD;
        break;
    }
    const std::string label(contextActionLabel(action));
    webkit_context_menu_append(
        menu, webkit_context_menu_item_new_from_stock_action_with_label(stock, label.c_str()));
  }
  return FALSE;
}

// The page's alert, confirm and prompt as the program's own dialogs: titled with the program's
// name, never with the page's address (the engine's own title shows the address, which on the
// consultation holds the patient's id).
gboolean onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer automation) {
  // A view driven by WebDriver leaves its dialogs to the driver.
  if (GPOINTER_TO_INT(automation)) return FALSE;
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  const bool question = type != WEBKIT_SCRIPT_DIALOG_ALERT;
  GtkWidget* box = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
      webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), "Halvora");
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    gtk_dialog_add_buttons(GTK_DIALOG(box), "_Stay", GTK_RESPONSE_CANCEL, "_Leave", GTK_RESPONSE_OK,
                           nullptr);
  } else if (question) {
    gtk_dialog_add_buttons(GTK_DIALOG(box), "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK,
                           nullptr);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(box), "_OK", GTK_RESPONSE_OK);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  GtkWidget* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(dialog));
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))),
                      entry);
    gtk_widget_show(entry);
  }
  const bool ok = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_OK;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && ok)
    webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(GTK_ENTRY(entry)));
  else if (question)
    webkit_script_dialog_confirm_set_confirmed(dialog, ok);
  gtk_widget_destroy(box);
  return TRUE;
}

// The paper a PDF page of `width` × `height` points is printed on: the standard size it is (A4,
// A5, Letter...), in its orientation, else a custom size of exactly those dimensions.
GtkPageSetup* pageSetupFor(double width, double height) {
  GtkPageSetup* setup = gtk_page_setup_new();
  const bool landscape = width > height;
  const double shortSide = landscape ? height : width, longSide = landscape ? width : height;
  GtkPaperSize* paper = nullptr;
  GList* sizes = gtk_paper_size_get_paper_sizes(FALSE);
  for (GList* l = sizes; l; l = l->next) {
    auto* candidate = static_cast<GtkPaperSize*>(l->data);
    if (!paper && std::abs(gtk_paper_size_get_width(candidate, GTK_UNIT_POINTS) - shortSide) < 2 &&
        std::abs(gtk_paper_size_get_height(candidate, GTK_UNIT_POINTS) - longSide) < 2)
      paper = gtk_paper_size_copy(candidate);
  }
  g_list_free_full(sizes, reinterpret_cast<GDestroyNotify>(gtk_paper_size_free));
  if (!paper)
    paper = gtk_paper_size_new_custom("halvora-prescription", "Prescription", shortSide, longSide,
                                      GTK_UNIT_POINTS);
  gtk_page_setup_set_paper_size_and_default_margins(setup, paper);
  gtk_page_setup_set_orientation(
      setup, landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_paper_size_free(paper);
  return setup;
}

// A prescription is printed as the document it is: the PDF's own bytes go to the printer (CUPS
// printers and GTK's "Print to File" take PDF as it is), so every page prints, on the paper the
// clinic's template chose, with text as sharp as the file's. Printing the window would print
// what it shows: the viewer's visible part of one page.
void sendToPrinter(GtkPrinter* printer, GtkPrintSettings* settings, GtkPageSetup* setup,
                   const std::string& file) {
  GtkPrintJob* job = gtk_print_job_new("Prescription", printer, settings, setup);
  GError* error = nullptr;
  if (!gtk_print_job_set_source_file(job, file.c_str(), &error)) {
    std::fprintf(stderr, "halvora: cannot print the prescription: %s\n",
                 error ? error->message : "no print job");
    g_clear_error(&error);
    g_unlink(file.c_str());
    g_object_unref(job);
    return;
  }
  gtk_print_job_send(
      job,
      [](GtkPrintJob*, gpointer, const GError* failure) {
        if (failure) std::fprintf(stderr, "halvora: printing failed: %s\n", failure->message);
      },
      new std::string(file),
      [](gpointer data) {
        std::unique_ptr<std::string> path(static_cast<std::string*>(data));
        g_unlink(path->c_str());
      });
  g_object_unref(job);
}

// The paper of the document's first page; A4 when the bytes do not read as a PDF.
GtkPageSetup* pageSetupOf(const std::string& bytes) {
  double width = 595.28, height = 841.89;
  std::unique_ptr<poppler::document> pdf(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (pdf && !pdf->is_locked() && pdf->pages() > 0) {
    std::unique_ptr<poppler::page> first(pdf->create_page(0));
    if (first) {
      const poppler::rectf box = first->page_rect(poppler::media_box);
      if (box.width() > 0 && box.height() > 0) {
        width = box.width();
        height = box.height();
        const auto turn = first->orientation();
        if (turn == poppler::page::landscape || turn == poppler::page::seascape)
          std::swap(width, height);
      }
    }
  }
  return pageSetupFor(width, height);
}

// Prints the PDF `bytes`: through the system's print dialog, or (test builds) straight into the
// file `toFile` through GTK's own "Print to File" printer.
void printDocument(const std::string& bytes, GtkWindow* parent,
                   const std::filesystem::path& toFile) {
  gchar* name = nullptr;
  GError* error = nullptr;
  // A private copy (0600) that the print job reads; removed when the job ends.
  const gint fd = g_file_open_tmp("halvora-prescription-XXXXXX.pdf", &name, &error);
  if (fd < 0) {
    std::fprintf(stderr, "halvora: cannot print the prescription: %s\n",
                 error ? error->message : "no temporary file");
    g_clear_error(&error);
    return;
  }
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  const std::string file = name;
  g_free(name);
  if (!written) {
    g_unlink(file.c_str());
    return;
  }
  GtkPageSetup* setup = pageSetupOf(bytes);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_paper_size(settings, gtk_page_setup_get_paper_size(setup));
  gtk_print_settings_set_orientation(settings, gtk_page_setup_get_orientation(setup));
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");

  if (!toFile.empty()) {
    GtkPrinter* found = nullptr;
    gtk_enumerate_printers(
        [](GtkPrinter* printer, gpointer data) -> gboolean {
          if (!gtk_printer_is_virtual(printer) || !gtk_printer_accepts_pdf(printer)) return FALSE;
          *static_cast<GtkPrinter**>(data) = GTK_PRINTER(g_object_ref(printer));
          return TRUE;
        },
        &found, nullptr, TRUE);
    if (!found) {
      std::fprintf(stderr, "halvora: no file printer to print to\n");
      g_unlink(file.c_str());
    } else {
      gchar* uri = g_filename_to_uri(std::filesystem::absolute(toFile).c_str(), nullptr, nullptr);
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
      g_free(uri);
      sendToPrinter(found, settings, setup, file);
      g_object_unref(found);
    }
    g_object_unref(settings);
    g_object_unref(setup);
    return;
  }

  GtkWidget* dialog = gtk_print_unix_dialog_new("Print Prescription", parent);
  gtk_print_unix_dialog_set_page_setup(GTK_PRINT_UNIX_DIALOG(dialog), setup);
  gtk_print_unix_dialog_set_settings(GTK_PRINT_UNIX_DIALOG(dialog), settings);
  g_object_unref(settings);
  g_object_unref(setup);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        const std::string& file = *static_cast<std::string*>(data);
        auto* unix = GTK_PRINT_UNIX_DIALOG(d);
        GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix);
        if (response == GTK_RESPONSE_OK && printer && gtk_printer_accepts_pdf(printer)) {
          GtkPrintSettings* chosen = gtk_print_unix_dialog_get_settings(unix);
          sendToPrinter(printer, chosen, gtk_print_unix_dialog_get_page_setup(unix), file);
          g_object_unref(chosen);
        } else {
          if (response == GTK_RESPONSE_OK)
            std::fprintf(stderr, "halvora: the chosen printer does not take PDF documents\n");
          g_unlink(file.c_str());
        }
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      new std::string(file),
      [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); },
      static_cast<GConnectFlags>(0));
  gtk_widget_show(dialog);
}

// The engine shows a PDF as a small page whose one frame holds its viewer, sized by style
// attributes. A blob: document keeps the content policy of the page that made it, and the app's
// policy (a style nonce) refuses style attributes: the frame stayed at its default 300 x 150. A
// user style sheet is outside the page's policy and gives the viewer the whole window. The app's
// own pages never get it.
void addDocumentStyle(WebKitUserContentManager* manager, const char* const* appPages = nullptr) {
  WebKitUserStyleSheet* fill = webkit_user_style_sheet_new(
      "html, body { margin: 0; height: 100%; overflow: hidden; }"
      " body > iframe:only-child { display: block; width: 100%; height: 100vh; border: 0; }",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, appPages);
  webkit_user_content_manager_add_style_sheet(manager, fill);
  webkit_user_style_sheet_unref(fill);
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
  static gboolean onDocumentPrint(WebKitWebView* view, WebKitPrintOperation* operation,
                                  gpointer self);
  static void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static void onDocumentLoaded(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  void printShownDocument(WebKitWebView* view, WebKitPrintOperation* operation);
  void printFetchedDocument(WebKitWebView* view, WebKitPrintOperation* operation);
  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                  gpointer self);
  void connectDesktopBehaviour(WebKitWebView* view);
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
  // An installed program finds its icon in the icon theme; one run from a folder draws it.
  std::string iconPath = "halvora";
  if (!gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "halvora")) {
    const std::filesystem::path folder =
        std::filesystem::path(g_get_user_runtime_dir()) / "halvora";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    iconPath = (folder / "tray-icon.png").string();
    GdkPixbuf* icon = drawProgramIcon(64);
    GError* error = nullptr;
    const gboolean saved = gdk_pixbuf_save(icon, iconPath.c_str(), "png", &error, nullptr);
    g_object_unref(icon);
    if (!saved) {
      const std::string why = error ? error->message : "cannot write the tray icon";
      g_clear_error(&error);
      throw PlatformError(why);
    }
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

  // Indian English whatever the computer's language: Accept-Language, navigator.language and the
  // engine's own date fields (day before month).
  const char* const languages[] = {"en-IN", nullptr};
  webkit_web_context_set_preferred_languages(context, languages);
  // The page's own saved files (the prescription when no window could open).
  g_signal_connect(context, "download-started", G_CALLBACK(&GtkWebWindow::onDownloadStarted), this);
  if (content_.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(&GtkWebWindow::onAutomationStarted),
                     this);
  }
  if (!content_.printToFile.empty()) {
    // Only GTK's own file printer: a test prints through it, and never waits on print servers.
    g_object_set(gtk_settings_get_default(), "gtk-print-backends", "file", nullptr);
  }

  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  addBridge(scripts);
  const char* const* appPages = appPagePatterns();
  // A window the page opens shares this script set (see onCreate): the document style for it.
  addDocumentStyle(scripts, appPages);
  for (const auto& source : content_.documentStartScripts) {
    WebKitUserScript* s =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, appPages, nullptr);
    webkit_user_content_manager_add_script(scripts, s);
    webkit_user_script_unref(s);
  }

  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", scripts,
                   "is-controlled-by-automation", content_.automation ? TRUE : FALSE, nullptr));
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
  sizeWithinScreen(GTK_WINDOW(window_), desc.innerSize);
  // The least size too: on a small screen the window must still fit.
  const Size least = fitWithin(desc.minInnerSize, monitorWorkArea(), kWindowFrame);
  gtk_widget_set_size_request(GTK_WIDGET(view_), least.width, least.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), desc.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), desc.decorations);
  if (desc.centred) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(&GtkWebWindow::onDestroy), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWebWindow::onDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&GtkWebWindow::onCreate), this);
  g_signal_connect(view_, "print", G_CALLBACK(&GtkWebWindow::onPrint), this);
  connectDesktopBehaviour(view_);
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
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && self->content_.allowDocument &&
      self->content_.allowDocument(uri ? uri : "", false))
    return FALSE;
  // The page saves a document of its own (a blob: of the app) as a file: the only way such an
  // address reaches the window itself is a link with the download attribute.
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE && uri &&
      std::string_view(uri).starts_with("blob:") &&
      isAppPage(std::string_view(uri).substr(5), self->content_.scheme)) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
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
// keeps a handle on it). The engine gives a related view the script set of its origin view, in
// which the bridge and the host's scripts are limited to the app's own pages: a document gets
// none of them, only the style that sizes the viewer (addDocumentStyle).
GtkWidget* GtkWebWindow::onCreate(WebKitWebView* view, WebKitNavigationAction*, gpointer raw) {
  auto* self = static_cast<GtkWebWindow*>(raw);
  if (!self->content_.allowDocument) return nullptr;
  WebKitUserContentManager* noScripts = webkit_user_content_manager_new();
  addDocumentStyle(noScripts);
  auto* document = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view,
                                                "user-content-manager", noScripts, nullptr));
  g_object_unref(noScripts);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Prescription");
  sizeWithinScreen(GTK_WINDOW(window), {900, 1000});
  if (self->window_) gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(self->window_));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(document));
  g_signal_connect(document, "decide-policy", G_CALLBACK(&GtkWebWindow::onDocumentPolicy), self);
  g_signal_connect(document, "print", G_CALLBACK(&GtkWebWindow::onDocumentPrint), self);
  if (self->content_.printDocumentsOnLoad)
    g_signal_connect(document, "load-changed", G_CALLBACK(&GtkWebWindow::onDocumentLoaded), self);
  self->connectDesktopBehaviour(document);
  g_signal_connect_swapped(document, "ready-to-show", G_CALLBACK(gtk_widget_show_all), window);
  g_signal_connect_swapped(document, "close", G_CALLBACK(gtk_widget_destroy), window);
  return GTK_WIDGET(document);
}

gboolean GtkWebWindow::onDocumentPolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer raw) {
  auto* self = static_cast<GtkWebWindow*>(raw);
  WebKitURIRequest* request = nullptr;
  // The engine says whether a navigation is the page's only once its response is in.
  bool mayBeFrame = true;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    request = webkit_response_policy_decision_get_request(response);
    mayBeFrame = !webkit_response_policy_decision_is_main_frame_main_resource(response);
  } else {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    request = webkit_navigation_action_get_request(action);
  }
  const char* found = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string uri = found ? found : "";
  if (self->content_.allowDocument(uri, mayBeFrame)) return FALSE;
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

// Printing in a document window prints the document itself (see printDocument), read back from
// the window: the bytes the page gave it.
gboolean GtkWebWindow::onDocumentPrint(WebKitWebView* view, WebKitPrintOperation* operation,
                                       gpointer raw) {
  auto* self = static_cast<GtkWebWindow*>(raw);
  const char* uri = webkit_web_view_get_uri(view);
  if (self->content_.interceptPrint && self->content_.interceptPrint(uri ? uri : "")) return TRUE;
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  if (!resource) return onPrint(view, operation, raw);
  self->printShownDocument(view, operation);
  return TRUE;
}

// Reads the window's document back and prints it. Without `operation` (the test build's own
// print, see onDocumentLoaded) a document that is not a PDF is not printed at all.
void GtkWebWindow::printShownDocument(WebKitWebView* view, WebKitPrintOperation* operation) {
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  if (!resource) return;
  struct Pending {
    GtkWebWindow* self;
    WebKitWebView* view;
    WebKitPrintOperation* operation;
  };
  auto* pending =
      new Pending{this, WEBKIT_WEB_VIEW(g_object_ref(view)),
                  operation ? WEBKIT_PRINT_OPERATION(g_object_ref(operation)) : nullptr};
  webkit_web_resource_get_data(
      resource, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        gsize length = 0;
        guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result,
                                                            &length, nullptr);
        const std::string document(reinterpret_cast<const char*>(bytes ? bytes : nullptr),
                                   bytes ? length : 0);
        g_free(bytes);
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(p->view));
        if (document.starts_with("%PDF-")) {
          printDocument(document, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                        p->self->content_.printToFile);
        } else {
          // The engine's PDF viewer keeps no copy of the file in the window's document: it is
          // read again from its address (the page's blob:, still held while it prints).
          p->self->printFetchedDocument(p->view, p->operation);
        }
        if (p->operation) g_object_unref(p->operation);
        g_object_unref(p->view);
      },
      pending);
}

void GtkWebWindow::printFetchedDocument(WebKitWebView* view, WebKitPrintOperation* operation) {
  // In a world of its own: nothing of the document's can stand in for fetch or btoa.
  static constexpr char kRead[] = R"JS(
const response = await fetch(document.URL);
const bytes = new Uint8Array(await response.arrayBuffer());
let text = '';
for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
return btoa(text);)JS";
  struct Pending {
    GtkWebWindow* self;
    WebKitWebView* view;
    WebKitPrintOperation* operation;
  };
  auto* pending =
      new Pending{this, WEBKIT_WEB_VIEW(g_object_ref(view)),
                  operation ? WEBKIT_PRINT_OPERATION(g_object_ref(operation)) : nullptr};
  webkit_web_view_call_async_javascript_function(
      view, kRead, -1, nullptr, "halvora-print", nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        std::string document;
        if (value && jsc_value_is_string(value)) {
          gchar* encoded = jsc_value_to_string(value);
          gsize length = 0;
          guchar* bytes = g_base64_decode(encoded, &length);
          document.assign(reinterpret_cast<const char*>(bytes), length);
          g_free(bytes);
          g_free(encoded);
        }
        if (value) g_object_unref(value);
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(p->view));
        GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
        if (document.starts_with("%PDF-")) {
          printDocument(document, parent, p->self->content_.printToFile);
        } else if (p->operation) {
          // Not a PDF after all: the window prints as it shows.
          webkit_print_operation_run_dialog(p->operation, parent);
        } else {
          std::fprintf(stderr, "halvora: the document window holds no PDF to print: %s\n",
                       error ? error->message : "not a PDF");
        }
        if (error) g_error_free(error);
        if (p->operation) g_object_unref(p->operation);
        g_object_unref(p->view);
      },
      pending);
}

// Test builds (printDocumentsOnLoad): the page's own print request never arrives under
// WebDriver, so a document window prints its document a moment after it arrives, as that request
// would. (The engine's PDF document never reports its load as finished.)
void GtkWebWindow::onDocumentLoaded(WebKitWebView* view, WebKitLoadEvent event, gpointer raw) {
  const char* uri = webkit_web_view_get_uri(view);
  if (event != WEBKIT_LOAD_COMMITTED || !uri || !std::string_view(uri).starts_with("blob:")) return;
  auto* self = static_cast<GtkWebWindow*>(raw);
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&onDocumentLoaded), raw);
  struct Later {
    GtkWebWindow* self;
    WebKitWebView* view;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 1000,
      [](gpointer data) -> gboolean {
        auto* later = static_cast<Later*>(data);
        later->self->printShownDocument(later->view, nullptr);
        return G_SOURCE_REMOVE;
      },
      new Later{self, WEBKIT_WEB_VIEW(g_object_ref(view))},
      [](gpointer data) {
        auto* later = static_cast<Later*>(data);
        g_object_unref(later->view);
        delete later;
      });
}

void GtkWebWindow::connectDesktopBehaviour(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(&onContextMenu), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(&onScriptDialog),
                   GINT_TO_POINTER(content_.automation ? 1 : 0));
}

// A file the page saves (only its own blob: documents get this far, see onDecidePolicy) goes
// into the user's download folder under the page's name for it, never replacing a file there.
void GtkWebWindow::onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer raw) {
  auto* self = static_cast<GtkWebWindow*>(raw);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string_view address = uri ? uri : "";
  if (!address.starts_with("blob:") || !isAppPage(address.substr(5), self->content_.scheme)) {
    webkit_download_cancel(download);
    return;
  }
  webkit_download_set_allow_overwrite(download, FALSE);
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer) -> gboolean {
                     const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
                     const auto target = downloadDestination(
                         folder ? folder : "", g_get_home_dir(), suggested ? suggested : "",
                         [](const std::filesystem::path& p) {
                           std::error_code ec;
                           return std::filesystem::exists(p, ec);
                         });
                     std::error_code ec;
                     std::filesystem::create_directories(target.parent_path(), ec);
                     gchar* destination = g_filename_to_uri(target.c_str(), nullptr, nullptr);
                     webkit_download_set_destination(d, destination);
                     g_free(destination);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer) {
                     std::fprintf(stderr, "halvora: saving the document failed: %s\n",
                                  error ? error->message : "unknown error");
                   }),
                   nullptr);
}

// WebDriver's session drives the program's own window: every browsing context it asks for is
// window "main" (test builds only; the program never allows automation).
void GtkWebWindow::onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                       gpointer raw) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Halvora");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     return static_cast<GtkWebWindow*>(data)->view_;
                   }),
                   raw);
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
