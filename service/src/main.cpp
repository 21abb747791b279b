// halvora-service: the local Halvora service. See README.md, "Local service".
#include <cstdlib>
#include <iostream>

#include "app.hpp"
#include "demo_history.hpp"
#include "demo_practice.hpp"
#include "demo_welcome.hpp"
#include "http/server.hpp"
#include "seed.hpp"
#include "storage/support.hpp"

using namespace halvora::service;

// Starts the service from its arguments and environment, serves until the server returns, and
// reports the outcome as the exit code: 0 for help or a normal stop, 2 for bad settings, 1 for an
// exception while starting or running. The order of the steps matters. The data folder is prepared
// before the secret and the database are opened in it, and the server is built before App, which
// needs the port really bound. Operator and demo accounts are in place before the scheduler starts
// and requests are served.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // An unset variable gives nullopt, but one set to nothing gives an empty string.
  auto parsed = parseSettings(args, [](const char* name) -> std::optional<std::string> {
    if (const char* v = std::getenv(name)) return std::string(v);
    return std::nullopt;
  });
  if (parsed.help) {
    std::cout << usage();
    return 0;
  }
  if (!parsed.error.empty()) {
    std::cerr << "halvora-service: " << parsed.error << "\n\n" << usage();
    return 2;
  }
  auto settings = parsed.settings;
  try {
    prepareDataFolder(settings.dataDir);
    // A configured secret wins, and then none is loaded or created in the data folder.
    auto secret = settings.secret ? *settings.secret : loadOrCreateSecret(settings.dataDir);
    auto db = Database::open(settings.dataDir / "halvora.db", serviceMigrations());

    ServerOptions options;
    options.address = settings.address;
    options.port = settings.port;
    options.threads = settings.threads;
    options.keepAliveSeconds = settings.keepAliveSeconds;
    options.bodyLimit = settings.bodyLimit;
    options.uploadLimit = settings.uploadLimit;
    options.maxConnections = settings.maxConnections;
    options.maxQueued = settings.maxQueued;
    options.maxConnectionsPerAddress = settings.maxConnectionsPerAddress;
    HttpServer server(options);
    App app(settings, std::move(db), secret, server.port());

    if (settings.operatorEmail &&
        ensureOperator(app.users(), *settings.operatorEmail, *settings.operatorPassword))
      std::cout << "Created operator account " << *settings.operatorEmail << " (superadmin)\n";
    if (settings.seedDemo) {
      auto accounts = seedDemo(app.users(), settings.demoPassword, settings.timeZone);
      seedDemoPractice(app);
      seedDemoWelcome(app);
      seedDemoReferrals(app.db(), app.users(), app.now());
      seedDemoTickets(app.db(), app.users(), app.nowMillis());
      if (settings.seedHistory) seedDemoHistory(app, kDemoHistoryDays);
      std::cout << "Demo accounts (password " << settings.demoPassword << "):\n";
      // Pads role to 14 columns and email to 32: "doctor" has 6 letters and gets 8 spaces. The min
      // keeps at least one space after longer values.
      for (const auto& a : accounts)
        std::cout << "  " << a.role << std::string(14 - std::min<size_t>(a.role.size(), 13), ' ')
                  << a.email << std::string(32 - std::min<size_t>(a.email.size(), 31), ' ')
                  << a.phone << "  " << a.name << "\n";
    }
    if (settings.testHooks)
      std::cout << "Test hooks are on (/api/test/...); token " << app.testHooksToken() << "\n";
    // Flushed by endl because run() below blocks.
    std::cout << "Halvora service listening on http://" << settings.address << ":" << server.port()
              << "/api (data in " << settings.dataDir.string() << ")" << std::endl;
    app.scheduler().start(200);
    server.run(app);
    std::cout << "Halvora service stopped" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "halvora-service: " << e.what() << std::endl;
    return 1;
  }
}
