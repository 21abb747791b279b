#include "http/server.hpp"

// Asio's awaitable header needs std::exchange from <utility> with GCC 12: include it first.
// clang-format off
#include <utility>
// clang-format on

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <csignal>
#include <deque>
#include <functional>
#include <iostream>
#include <thread>

#include "app.hpp"
#include "http/multipart.hpp"

namespace halvora::service {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

// A peer this far behind is dropped: a slow or stalled reader must cost the service a bounded
// amount of memory, whatever size the events it misses have.
constexpr std::size_t kMaxQueuedMessages = 2048;
constexpr std::size_t kMaxQueuedBytes = 8 * 1024 * 1024;
constexpr auto kRequestTimeout = std::chrono::seconds(30);

auto onError(error_code& ec) { return net::redirect_error(net::use_awaitable, ec); }

// The outgoing side of a long-lived connection: a queue drained by one writer coroutine, so
// there is never more than one write in flight. send() and close() may come from any thread;
// they hop onto the connection's strand.
class Outgoing : public StreamSink, public std::enable_shared_from_this<Outgoing> {
 public:
  explicit Outgoing(net::any_io_executor executor) : executor_(executor), wake_(executor) {}

  void send(std::string data) override {
    net::post(executor_, [self = shared_from_this(), data = std::move(data)]() mutable {
      if (self->finished || self->closing) return;
      if (self->queue.size() >= kMaxQueuedMessages ||
          self->queuedBytes + data.size() > kMaxQueuedBytes) {
        // No goodbye: the protocol's closing words would only queue behind what it cannot read.
        self->queue.clear();
        self->queuedBytes = 0;
        self->finished = true;
        self->drop();
      } else {
        self->enqueue(std::move(data));
      }
      self->wake_.cancel();
    });
  }
  void close() override {
    net::post(executor_, [self = shared_from_this()] {
      self->closing = true;
      self->wake_.cancel();
    });
  }
  void finish() {
    finished = true;
    wake_.cancel();
  }
  void enqueue(std::string data) {
    queuedBytes += data.size();
    queue.push_back(std::move(data));
  }

  // Waits for work or for the keep-alive interval; true when the interval passed quietly.
  net::awaitable<bool> idle(std::chrono::seconds interval) {
    if (!queue.empty() || closing || finished) co_return false;
    wake_.expires_after(interval);
    error_code ec;
    co_await wake_.async_wait(onError(ec));
    co_return !ec && queue.empty() && !closing && !finished;
  }

  // The writer: sends queued messages one at a time until the connection finishes or is
  // closed, and the session's keep-alive after each quiet interval. It holds the connection
  // for as long as it runs.
  static net::awaitable<void> pump(std::shared_ptr<Outgoing> conn,
                                   std::shared_ptr<StreamSession> session,
                                   std::chrono::seconds interval) {
    for (;;) {
      while (!conn->queue.empty() && !conn->finished) {
        auto message = std::move(conn->queue.front());
        conn->queue.pop_front();
        conn->queuedBytes -= message.size();
        error_code ec;
        co_await conn->write(message, ec);
        if (ec) {
          conn->finish();
          co_return;
        }
      }
      if (conn->finished) co_return;
      if (conn->closing) {
        co_await conn->end();
        co_return;
      }
      if (co_await conn->idle(interval)) conn->enqueue(session->keepAlive());
    }
  }

  std::deque<std::string> queue;
  std::size_t queuedBytes = 0;
  bool closing = false;
  bool finished = false;

 protected:
  virtual net::awaitable<void> write(const std::string& message, error_code& ec) = 0;
  virtual net::awaitable<void> end() = 0;  // the protocol's own goodbye
  // Closes the socket at once; a write in flight ends with an error and the reader sees the end.
  virtual void drop() = 0;

 private:
  net::any_io_executor executor_;
  net::steady_timer wake_;
};

struct WebSocketConnection : Outgoing {
  explicit WebSocketConnection(beast::tcp_stream&& stream)
      : Outgoing(stream.get_executor()), ws(std::move(stream)) {}
  websocket::stream<beast::tcp_stream> ws;

 protected:
  net::awaitable<void> write(const std::string& message, error_code& ec) override {
    co_await ws.async_write(net::buffer(message), onError(ec));
  }
  net::awaitable<void> end() override {
    error_code ec;
    co_await ws.async_close(websocket::close_code::normal, onError(ec));
  }
  void drop() override {
    error_code ec;
    beast::get_lowest_layer(ws).socket().close(ec);
  }
};

// An event stream is one chunked response; each message is a chunk.
struct EventStreamConnection : Outgoing {
  explicit EventStreamConnection(beast::tcp_stream&& stream)
      : Outgoing(stream.get_executor()), stream(std::move(stream)) {}
  beast::tcp_stream stream;

 protected:
  net::awaitable<void> write(const std::string& message, error_code& ec) override {
    co_await net::async_write(stream, http::make_chunk(net::buffer(message)), onError(ec));
  }
  net::awaitable<void> end() override {
    error_code ec;
    co_await net::async_write(stream, http::make_chunk_last(), onError(ec));
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  }
  void drop() override {
    error_code ec;
    stream.socket().close(ec);
  }
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

http::response<http::string_body> toBeast(Response& res, unsigned version, bool keepAlive,
                                          bool head) {
  http::response<http::string_body> out{static_cast<http::status>(res.status), version};
  for (const auto& [name, value] : res.headers) out.insert(name, value);
  out.set(http::field::server, "halvora-service");
  out.keep_alive(keepAlive);
  if (head) {
    out.content_length(res.body.size());
  } else {
    out.body() = std::move(res.body);  // bodies may be large: never copied
    out.prepare_payload();
  }
  return out;
}

// Lowers the calling thread's scheduling priority, once per thread: on a busy machine the
// hashing threads then give way to the I/O thread and the cheap routes instead of sharing the
// cores evenly with them.
void yieldToCheapWork() {
  static thread_local bool lowered = [] {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
    return true;
  }();
  (void)lowered;
}

Response busy() {
  auto r =
      Response::error(503, "The service is busy. Please try again in a moment.", "SERVICE_BUSY");
  r.setHeader("Retry-After", "1");
  return r;
}

// Counts one unit of a capped resource for as long as it lives.
struct Slot {
  std::atomic<int>& count;
  explicit Slot(std::atomic<int>& c) : count(c) { ++count; }
  ~Slot() { --count; }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
};

}  // namespace

struct HttpServer::Impl {
  explicit Impl(const ServerOptions& o)
      : options(o),
        ioc(1),
        workers(static_cast<std::size_t>(o.threads)),
        hashers(static_cast<std::size_t>(
            o.hashThreads > 0 ? o.hashThreads
                              : std::max(1u, std::thread::hardware_concurrency() / 2))),
        acceptor(ioc) {}

  ServerOptions options;
  std::atomic<int> connections{0};
  ConcurrencyLimit perAddress{options.maxConnectionsPerAddress};
  std::atomic<int> queued{0};
  std::atomic<int> queuedHashing{0};
  // One I/O thread owns every socket; handlers run on the worker pool, so a slow one (an
  // Argon2id verification takes tens of milliseconds and 64 MiB) never holds up hub pings,
  // event streams or other requests.
  net::io_context ioc;
  net::thread_pool workers;
  net::thread_pool hashers;
  tcp::acceptor acceptor;
  App* app = nullptr;

  net::awaitable<void> listen() {
    for (;;) {
      tcp::socket socket(net::make_strand(ioc));
      error_code ec;
      co_await acceptor.async_accept(socket, onError(ec));
      if (ec == net::error::operation_aborted || !acceptor.is_open()) co_return;
      if (ec) {
        // E.g. too many open files: retrying at once would spin the I/O thread while the
        // condition lasts. Wait, then keep serving the others.
        net::steady_timer pause(ioc, std::chrono::milliseconds(50));
        co_await pause.async_wait(onError(ec));
        continue;
      }
      socket.set_option(tcp::no_delay(true), ec);
      auto executor = socket.get_executor();
      if (connections.load() >= options.maxConnections) {
        net::co_spawn(executor, refuse(std::move(socket), busyAnswer()), net::detached);
        continue;
      }
      // One address (one machine, or one clinic behind its router) must not take every
      // connection the service can hold.
      error_code peerError;
      auto peer = socket.remote_endpoint(peerError);
      auto address = peerError ? std::string() : peer.address().to_string();
      auto place = perAddress.acquire(address);
      if (!place) {
        net::co_spawn(executor, refuse(std::move(socket), crowdedAnswer()), net::detached);
        continue;
      }
      net::co_spawn(executor, session(std::move(socket), std::move(address), std::move(place)),
                    net::detached);
    }
  }

  static std::string plainAnswer(const char* status, const char* retryAfter, const char* error) {
    auto body = std::string("{\"error\":\"") + error + "\"}";
    return std::string("HTTP/1.1 ") + status +
           "\r\nContent-Type: application/json\r\nRetry-After: " + retryAfter +
           "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
  }
  static const std::string& busyAnswer() {
    static const std::string answer = plainAnswer("503 Service Unavailable", "1",
                                                  "The service is busy. Please try again shortly.");
    return answer;
  }
  static const std::string& crowdedAnswer() {
    static const std::string answer =
        plainAnswer("429 Too Many Requests", "5",
                    "Too many connections from your network. Please try again shortly.");
    return answer;
  }

  // Over a connection cap: a short answer and the socket is gone. The request is read first
  // (what of it arrives within a second): closing with unread bytes resets the connection, and
  // the client would see a network error instead of the answer.
  net::awaitable<void> refuse(tcp::socket socket, const std::string& answer) {
    beast::tcp_stream stream(std::move(socket));
    char scratch[4096];
    error_code ec;
    stream.expires_after(std::chrono::seconds(1));
    co_await stream.async_read_some(net::buffer(scratch), onError(ec));
    stream.expires_after(std::chrono::seconds(2));
    co_await net::async_write(stream, net::buffer(answer), onError(ec));
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    for (int i = 0; i < 16 && !ec; ++i)
      co_await stream.async_read_some(net::buffer(scratch), onError(ec));
    stream.socket().close(ec);
  }

  // Runs a handler on its pool, or answers 503 when the pool's queue is full.
  net::awaitable<Response> dispatch(Request& request) {
    bool costly = App::costlyRoute(request);
    auto& pool = costly ? hashers : workers;
    auto& count = costly ? queuedHashing : queued;
    int cap = costly ? options.maxQueuedHashing : options.maxQueued;
    if (costly)
      if (auto early = app->refuseEarly(request)) co_return std::move(*early);
    if (count.load() >= cap) co_return busy();
    Slot slot(count);
    co_return co_await net::co_spawn(
        pool,
        [this, &request, costly]() -> net::awaitable<Response> {
          if (costly) yieldToCheapWork();
          co_return app->handle(request);
        },
        net::use_awaitable);
  }

  net::awaitable<void> writeSimple(beast::tcp_stream& stream, unsigned version, Response r) {
    auto out = toBeast(r, version, false, false);
    error_code ec;
    co_await http::async_write(stream, out, onError(ec));
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    // Closing with unread request bytes makes the kernel reset the connection, and the client
    // may lose the answer; read what is left first. Bounded in time and size, but well past the
    // upload limit: a refused upload is typically a file just over it, and an answer lost to a
    // reset leaves the user with "network error" instead of "too large".
    char scratch[16384];
    std::size_t drained = 0;
    const std::size_t drainLimit = 4 * std::max(options.bodyLimit, options.uploadLimit);
    stream.expires_after(std::chrono::seconds(3));
    while (!ec && drained < drainLimit) {
      drained += co_await stream.async_read_some(net::buffer(scratch), onError(ec));
    }
  }

  // `addressPlace` holds this connection's place among its address's until the session ends.
  net::awaitable<void> session(tcp::socket socket, std::string remoteAddress,
                               [[maybe_unused]] std::shared_ptr<void> addressPlace) {
    Slot open(connections);
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      // The larger limit until the target is known; file uploads may use it, others not.
      parser.body_limit(std::max(options.bodyLimit, options.uploadLimit));
      stream.expires_after(kRequestTimeout);
      error_code ec;
      co_await http::async_read_header(stream, buffer, parser, onError(ec));
      if (ec == http::error::end_of_stream || ec == net::error::eof ||
          ec == beast::error::timeout || ec == net::error::connection_reset)
        co_return;
      if (ec == http::error::body_limit) {  // a Content-Length over the limit fails here
        co_await writeSimple(stream, 11, Response::error(413, "Request body too large"));
        co_return;
      }
      if (ec) {
        co_await writeSimple(stream, 11, Response::error(400, "Malformed request"));
        co_return;
      }
      unsigned version = parser.get().version();
      auto limit = uploadTarget(std::string_view(parser.get().method_string()),
                                std::string_view(parser.get().target()))
                       ? options.uploadLimit
                       : options.bodyLimit;
      parser.body_limit(limit);  // also bounds a chunked body
      if (parser.content_length() && *parser.content_length() > limit) {
        co_await writeSimple(stream, version, Response::error(413, "Request body too large"));
        co_return;
      }
      if (lower(parser.get()[http::field::expect]) == "100-continue") {
        http::response<http::empty_body> cont{http::status::continue_, version};
        co_await http::async_write(stream, cont, onError(ec));
        if (ec) co_return;
      }
      co_await http::async_read(stream, buffer, parser, onError(ec));
      if (ec == http::error::body_limit) {
        co_await writeSimple(stream, version, Response::error(413, "Request body too large"));
        co_return;
      }
      if (ec) {
        if (ec != http::error::end_of_stream && ec != beast::error::timeout)
          co_await writeSimple(stream, version, Response::error(400, "Malformed request"));
        co_return;
      }

      auto& req = parser.get();
      Request request;
      request.method = std::string(req.method_string());
      request.target = std::string(req.target());
      if (!parseTarget(request.target, request.path, request.query)) {
        co_await writeSimple(stream, version, Response::error(400, "Malformed request target"));
        co_return;
      }
      for (const auto& field : req)
        request.headers.emplace_back(lower(field.name_string()), std::string(field.value()));
      request.body = std::move(req.body());
      request.websocketUpgrade = websocket::is_upgrade(req);
      request.remoteAddress = remoteAddress;
      bool keepAlive = req.keep_alive();

      Response response = co_await dispatch(request);

      if (response.stream && response.websocket && request.websocketUpgrade) {
        co_await runWebSocket(std::move(stream), parser.release(), response.stream);
        co_return;
      }
      if (response.stream && !response.websocket) {
        co_await runEventStream(std::move(stream), version, response);
        co_return;
      }
      if (response.file) {
        co_await writeFile(stream, version, keepAlive, request.method == "HEAD", response, ec);
        if (ec || !keepAlive) break;
        continue;
      }
      auto out = toBeast(response, version, keepAlive, request.method == "HEAD");
      co_await http::async_write(stream, out, onError(ec));
      if (ec || !keepAlive) break;
    }
    error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  // A file answer goes out in pieces straight from the file (release packages are large).
  net::awaitable<void> writeFile(beast::tcp_stream& stream, unsigned version, bool keepAlive,
                                 bool head, const Response& response, error_code& ec) {
    http::file_body::value_type body;
    body.open(response.file->c_str(), beast::file_mode::scan, ec);
    if (ec) {
      auto failed = Response::error(500, "File unreadable");
      auto out = toBeast(failed, version, keepAlive, head);
      co_await http::async_write(stream, out, onError(ec));
      co_return;
    }
    auto size = body.size();
    http::response<http::file_body> out{static_cast<http::status>(response.status), version};
    for (const auto& [name, value] : response.headers) out.insert(name, value);
    out.set(http::field::server, "halvora-service");
    out.keep_alive(keepAlive);
    if (head) {
      http::response<http::empty_body> headOnly{static_cast<http::status>(response.status),
                                                version};
      for (const auto& [name, value] : response.headers) headOnly.insert(name, value);
      headOnly.set(http::field::server, "halvora-service");
      headOnly.keep_alive(keepAlive);
      headOnly.content_length(size);
      co_await http::async_write(stream, headOnly, onError(ec));
      co_return;
    }
    out.body() = std::move(body);
    out.content_length(size);
    // Large files take longer than one request's timeout on a slow link.
    stream.expires_after(std::chrono::minutes(10));
    co_await http::async_write(stream, out, onError(ec));
  }

  net::awaitable<void> runWebSocket(beast::tcp_stream stream,
                                    http::request<http::string_body> upgrade,
                                    std::shared_ptr<StreamSession> session) {
    auto conn = std::make_shared<WebSocketConnection>(std::move(stream));
    beast::get_lowest_layer(conn->ws).expires_never();
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    // A peer that ignores our close frame must not hold its socket for the default 30 s: a
    // stream of bad clients would otherwise pile up open sockets.
    timeouts.handshake_timeout = std::chrono::seconds(3);
    conn->ws.set_option(timeouts);
    conn->ws.read_message_max(256 * 1024);
    error_code ec;
    co_await conn->ws.async_accept(upgrade, onError(ec));
    if (ec) co_return;
    conn->ws.text(true);
    session->onOpen(conn);
    net::co_spawn(conn->ws.get_executor(),
                  Outgoing::pump(conn, session, std::chrono::seconds(options.keepAliveSeconds)),
                  net::detached);
    beast::flat_buffer buffer;
    for (;;) {
      co_await conn->ws.async_read(buffer, onError(ec));
      if (ec) break;
      // Whatever the session makes of a message, the close path below must run: a throw
      // escaping here would leave the connection in its groups and its socket open.
      bool ok = true;
      try {
        session->onMessage(beast::buffers_to_string(buffer.data()));
      } catch (const std::exception&) {
        ok = false;
      }
      buffer.consume(buffer.size());
      if (!ok) break;
    }
    conn->finish();
    session->onClose();
    // Ends the socket even when the peer keeps it open; the writer has stopped.
    beast::get_lowest_layer(conn->ws).socket().close(ec);
  }

  net::awaitable<void> runEventStream(beast::tcp_stream stream, unsigned version,
                                      const Response& response) {
    auto conn = std::make_shared<EventStreamConnection>(std::move(stream));
    conn->stream.expires_never();
    http::response<http::empty_body> head{static_cast<http::status>(response.status), version};
    for (const auto& [name, value] : response.headers) head.insert(name, value);
    head.set(http::field::server, "halvora-service");
    head.keep_alive(true);
    head.chunked(true);
    http::response_serializer<http::empty_body> serializer{head};
    error_code ec;
    co_await http::async_write_header(conn->stream, serializer, onError(ec));
    if (ec) co_return;
    auto session = response.stream;
    session->onOpen(conn);
    net::co_spawn(conn->stream.get_executor(),
                  Outgoing::pump(conn, session, std::chrono::seconds(options.keepAliveSeconds)),
                  net::detached);
    // Nothing is expected from the client; reading only tells us when it has gone.
    char scratch[512];
    for (;;) {
      co_await conn->stream.async_read_some(net::buffer(scratch), onError(ec));
      if (ec) break;
    }
    conn->finish();
    session->onClose();
  }
};

namespace {
ServerOptions withinDescriptorLimit(ServerOptions options) {
  auto descriptors = raiseDescriptorLimit();
  auto cap = connectionCap(options.maxConnections, descriptors);
  if (cap < options.maxConnections)
    std::cerr << "halvora-service: at most " << cap << " connections (descriptor limit "
              << descriptors << ")\n";
  options.maxConnections = cap;
  return options;
}
}  // namespace

HttpServer::HttpServer(const ServerOptions& options)
    : impl_(std::make_unique<Impl>(withinDescriptorLimit(options))) {
  auto& a = impl_->acceptor;
  tcp::endpoint endpoint{net::ip::make_address(options.address),
                         static_cast<unsigned short>(options.port)};
  a.open(endpoint.protocol());
  a.set_option(net::socket_base::reuse_address(true));
  a.bind(endpoint);
  a.listen(net::socket_base::max_listen_connections);
}

HttpServer::~HttpServer() = default;

int HttpServer::port() const { return impl_->acceptor.local_endpoint().port(); }

void HttpServer::run(App& app) {
  impl_->app = &app;
  auto& ioc = impl_->ioc;
  net::co_spawn(ioc, impl_->listen(), net::detached);

  // Live connections whose right ended (token expired, user deactivated...) are closed by a
  // periodic check; it runs on a handler thread because it reads the database.
  net::steady_timer sweep(ioc);
  std::function<void()> scheduleSweep = [&] {
    sweep.expires_after(std::chrono::seconds(impl_->options.sweepSeconds));
    sweep.async_wait([&](error_code ec) {
      if (ec) return;
      net::post(impl_->workers, [&app] {
        try {
          app.sweepLiveConnections();
        } catch (const std::exception& e) {
          std::cerr << "halvora-service: checking live connections failed: " << e.what() << "\n";
        }
      });
      scheduleSweep();
    });
  };
  scheduleSweep();

  net::signal_set signals(ioc, SIGINT, SIGTERM);
  net::steady_timer grace(ioc);
  signals.async_wait([&](error_code ec, int) {
    if (ec) return;
    error_code ignored;
    impl_->acceptor.close(ignored);
    sweep.cancel();
    app.hub().closeAll();
    app.kiosks().closeAll();
    // Let the close messages go out before the loop stops.
    grace.expires_after(std::chrono::milliseconds(200));
    grace.async_wait([&](error_code) { ioc.stop(); });
  });

  ioc.run();
  impl_->workers.stop();
  impl_->workers.join();
  impl_->hashers.stop();
  impl_->hashers.join();
}

}  // namespace halvora::service
