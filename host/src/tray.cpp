/*
 * Describes the tray icon's menu and reactions and gives that description to the platform. Menu
 * choices come back as the ids set in trayFor, so the ids there and in the onMenu handler must
 * stay equal. Both handlers keep a reference to the App, which must outlive them.
 */
#include "halvora/host/tray.hpp"

#include <exception>

namespace halvora::host {

namespace {
MenuItem menuItem(std::string id, std::string text) {
  if (id.empty() || text.empty()) throw PlatformError("a menu item needs an id and a text");
  return MenuItem{std::move(id), std::move(text)};
}

void showMainWindow(App& app) {
  WebWindow* w = app.window("main");
  // Without a main window the request is dropped; none is created.
  if (!w) return;
  // Each step on its own: a window that will not take the focus is still shown.
  try {
    w->show();
  } catch (const std::exception&) {
  }
  try {
    w->focus();
  } catch (const std::exception&) {
  }
}
}  // namespace

TraySpec trayFor(App& app) {
  MenuItem quit = menuItem("quit", "Quit Halvora");
  MenuItem show = menuItem("show", "Show Window");
  TraySpec tray;
  tray.menu = {std::move(show), std::move(quit)};
  tray.tooltip = "Halvora — Dunmere";
  tray.onMenu = [&app](const std::string& id) {
    if (id == "quit") {
      app.platform().exit(0);
    } else if (id == "show") {
      showMainWindow(app);
    }
  };
  tray.onTray = [&app](TrayEvent event) {
    if (event == TrayEvent::DoubleClick || event == TrayEvent::Activate) showMainWindow(app);
  };
  return tray;
}

void setUpTray(App& app) { app.platform().createTray(trayFor(app)); }

}  // namespace halvora::host
