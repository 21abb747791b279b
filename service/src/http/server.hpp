// The network layer: HTTP/1.1 on Boost.Beast with C++20 coroutines, WebSocket upgrades for the
// hub and streamed answers for event streams. The only Beast translation unit besides nothing
// else: callers see this Beast-free interface.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace halvora::service {

class App;

struct ServerOptions {
  std::string address = "127.0.0.1";
  int port = 5080;  // 0 picks a free port
  int threads = 4;  // handler threads
  int keepAliveSeconds = 15;
  std::size_t bodyLimit = 1024 * 1024;
  std::size_t uploadLimit = 11 * 1024 * 1024;  // for uploadTarget() requests
  // Past these the answer is 503 at once rather than a wait without end.
  // Lowered at start to what the descriptor limit allows (raised first to its hard limit).
  int maxConnections = 4000;
  int maxConnectionsPerAddress = 200;
  int maxQueued = 256;  // requests waiting for or running on a handler thread
  // Password hashing (Argon2id, tens of milliseconds and 64 MiB each) runs on its own threads
  // with its own, smaller queue, so that sign-in floods never delay the cheap routes.
  int hashThreads = 0;  // 0: half the cores, at least one
  int maxQueuedHashing = 32;
  int sweepSeconds = 5;  // how often live connections are checked against their right
};

class HttpServer {
 public:
  // Binds at once (throws when the address is taken), so the real port is known before the
  // application state is built.
  explicit HttpServer(const ServerOptions& options);
  ~HttpServer();
  int port() const;
  // Serves until SIGINT or SIGTERM; then tells hub clients to reconnect elsewhere and returns.
  void run(App& app);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace halvora::service
