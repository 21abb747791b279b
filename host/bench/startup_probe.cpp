// The desktop program, measured: milliseconds from main() until the sign-in
// route has rendered into the page, then the window closes and the program ends.
#include <chrono>
#include <cstdio>

#include "halvora/host/start.hpp"

using namespace halvora::host;
using namespace std::chrono_literals;

namespace {
const auto started = std::chrono::steady_clock::now();

void poll(App& app) {
  WebWindow* w = app.window("main");
  if (!w) return;
  w->evaluate(
      "(document.getElementById('root') || {}).childElementCount > 0 && location.pathname === "
      "'/login'",
      [&app, w](bool ok, std::string value) {
        if (ok && value == "true") {
          const auto ms =
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                  .count();
          std::printf("ready_ms %.1f\n", ms);
          w->close();
          return;
        }
        app.platform().schedule(5ms, [&app] { poll(app); });
      });
}
}  // namespace

int main() {
  return runHalvora([](Builder& b) { b.setup([](App& app) { poll(app); }); });
}
