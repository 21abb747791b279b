// Reference for the start-up budgets: a bare WebKitGTK window of the same size.
//   halvora_bare_webview [--hold]          loads an empty page; prints the milliseconds from
//                                          main() to the page's first script answer, then ends.
//                                          --hold stays open 5 s more and prints the PSS of its
//                                          process tree (the window, web and network processes).
//   halvora_bare_webview --floor <web>     loads the front end's own page from <web> with its
//                                          scripts taken out: the splash and the main style
//                                          sheet only, drawn as the program draws (no GPU
//                                          compositing, no DMA-BUF). Ready after two display
//                                          frames, the wait before the splash goes. What any front
//                                          end behind this page costs at least, before a script
//                                          runs.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>

#include "process_tree.hpp"

namespace {
const auto started = std::chrono::steady_clock::now();
bool hold = false;
std::string floorWeb;  // the front end's folder in --floor mode

void report(GObject*, GAsyncResult*, gpointer) {
  const auto ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::printf("ready_ms %.1f\n", ms);
  std::fflush(stdout);
  if (!hold) {
    gtk_main_quit();
    return;
  }
  g_timeout_add(
      5000,
      [](gpointer) {
        std::printf("pss_kib %ld\n", halvora::bench::treePssKib());
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void onLoaded(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (floorWeb.empty()) {
    webkit_web_view_evaluate_javascript(view, "document.readyState", -1, nullptr, nullptr, nullptr,
                                        report, nullptr);
    return;
  }
  webkit_web_view_call_async_javascript_function(
      view,
      "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); "
      "return 1;",
      -1, nullptr, nullptr, nullptr, nullptr, report, nullptr);
}

// Serves the front end's files as they are on disk; the page itself without its scripts.
void serveFloor(WebKitURISchemeRequest* request, gpointer) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  const bool page = path == "/";
  gchar* bytes = nullptr;
  gsize size = 0;
  if (path.find("..") != std::string::npos ||
      !g_file_get_contents((floorWeb + (page ? "/index.html" : path)).c_str(), &bytes, &size,
                           nullptr)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::string body(bytes, size);
  g_free(bytes);
  if (page) body = std::regex_replace(body, std::regex("<script[^>]*>[^<]*</script>"), "");
  const auto ends = [&](const char* s) { return path.ends_with(s); };
  const char* type = page             ? "text/html"
                     : ends(".css")   ? "text/css"
                     : ends(".woff2") ? "font/woff2"
                     : ends(".woff")  ? "font/woff"
                                      : "application/octet-stream";
  GInputStream* stream = g_memory_input_stream_new_from_data(
      g_memdup2(body.data(), body.size()), static_cast<gssize>(body.size()), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()), type);
  g_object_unref(stream);
}
}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  hold = mode == "--hold";
  if (mode == "--floor") {
    if (argc < 3) {
      std::fprintf(stderr, "usage: halvora_bare_webview [--hold | --floor <web folder>]\n");
      return 2;
    }
    floorWeb = argv[2];
  }
  // In --floor mode the page is drawn as the program draws it (see the host's GTK platform).
  if (!floorWeb.empty()) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 900);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoaded), nullptr);
  if (floorWeb.empty()) {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
  } else {
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_web_context_register_uri_scheme(webkit_web_view_get_context(WEBKIT_WEB_VIEW(view)),
                                           "bench", serveFloor, nullptr, nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://front-end/");
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
