/*
 * Starts the application, turning exceptions from building the context and from running into one
 * line on stderr and exit code 1. runHalvora registers plugins and tray setup first, builds the
 * context on a thread of its own, then creates the platform and hands both to the builder.
 * answerVersionQuery is separate and starts none of this.
 */
#include "halvora/host/start.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "halvora/host/build_settings.hpp"
#include "halvora/host/facilities.hpp"
#include "halvora/host/install.hpp"

namespace halvora::host {

namespace {
[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "halvora: %s\n", message.c_str());
  std::fflush(stderr);
  std::exit(1);
}
}  // namespace

std::optional<int> answerVersionQuery(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) != "--version") return std::nullopt;
  const std::string line = update::versionLine(build::version()) + "\n";
  // A failed write or flush gives 1, which askProgramVersion reports as a failed check.
  return std::fputs(line.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

int runHalvora(const std::function<void(Builder&)>& extend) {
  Builder builder;
  builder.plugin(openerPlugin())
      .plugin(notificationPlugin())
      .plugin(updaterPlugin())
      .plugin(processPlugin());
  builder.setup(setUpTray);
  if (extend) extend(builder);

  std::optional<AppContext> context;
  try {
    // fatal ends the process, so the context is filled whenever run dereferences it below.
    if (!runOnLargeStackThread("halvora-context", [&] { context = buildDefaultContext(); })) {
      fatal("unable to create thread with 8MiB stack");
    }
  } catch (const std::exception& e) {
    fatal(std::string("failed to build the application context: ") + e.what());
  }

  auto platform = makeDefaultPlatform();
  try {
    return builder.run(std::move(*context), *platform);
  } catch (const std::exception& e) {
    fatal(std::string("error while running the application: ") + e.what());
  }
}

}  // namespace halvora::host
