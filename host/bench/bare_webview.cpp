// Reference for the start-up budgets: a bare WebKitGTK window of the same size
// loading an empty page. Prints the milliseconds from main() to the page's
// first script answer, then ends. With --hold it stays open 5 s more and prints
// the PSS of its process tree (the window, web and network processes).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "process_tree.hpp"

namespace {
const auto started = std::chrono::steady_clock::now();
bool hold = false;

void onLoaded(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_evaluate_javascript(
      view, "document.readyState", -1, nullptr, nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer) {
        const auto ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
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
      },
      nullptr);
}
}  // namespace

int main(int argc, char** argv) {
  hold = argc > 1 && std::string(argv[1]) == "--hold";
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 900);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoaded), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
