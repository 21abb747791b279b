#pragma once
#include <functional>

#include "halvora/host/app.hpp"

namespace halvora::host {

// The whole program: facilities, set-up steps, context thread, event loop.
// `extend` may add facilities and steps after the program's own (test builds).
int runHalvora(const std::function<void(Builder&)>& extend = {});

// Menu and tray entry; runs once after window "main" exists.
void setUpTray(App& app);

}  // namespace halvora::host
