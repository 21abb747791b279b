#pragma once
#include <functional>
#include <optional>

#include "halvora/host/app.hpp"
#include "halvora/host/tray.hpp"

namespace halvora::host {

// The whole program: facilities, set-up steps, context thread, event loop.
// `extend` may add facilities and steps after the program's own (test builds).
int runHalvora(const std::function<void(Builder&)>& extend = {});

// "--version" alone on the command line: prints update::versionLine of this build and ends,
// without a display. The update facility runs a new program file this way before it lets the
// file replace the running program. Returns the exit code, or nullopt for any other command line.
std::optional<int> answerVersionQuery(int argc, char** argv);

}  // namespace halvora::host
