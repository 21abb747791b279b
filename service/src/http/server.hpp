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
