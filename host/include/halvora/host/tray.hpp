#pragma once
// The notification-area entry: brings window "main" back and offers quitting.

#include "halvora/host/app.hpp"
#include "halvora/host/platform.hpp"

namespace halvora::host {

// The entry's menu, tooltip and handlers, acting on `app`.
TraySpec trayFor(App& app);

// Menu and tray entry; runs once after window "main" exists. Throws
// PlatformError when the shell cannot build them.
void setUpTray(App& app);

}  // namespace halvora::host
