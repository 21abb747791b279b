#pragma once
#include <functional>

#include "halvora/host/app.hpp"
#include "halvora/host/tray.hpp"

namespace halvora::host {

// The whole program: facilities, set-up steps, context thread, event loop.
// `extend` may add facilities and steps after the program's own (test builds).
int runHalvora(const std::function<void(Builder&)>& extend = {});

}  // namespace halvora::host
