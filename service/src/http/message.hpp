// Plain request and response records exchanged between the network layer (server.cpp, the only
// place that knows Beast) and the handlers. Keeping handlers on these types keeps them quick to
// compile and easy to test without sockets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvora::service {

// A long-lived connection's outgoing side. Thread-safe: any thread may send; the network layer
// queues the data and writes one message at a time.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  virtual void send(std::string data) = 0;
  virtual void close() = 0;
};

// The handler side of a long-lived connection (a hub WebSocket or an event stream). Calls for
// one connection never overlap.
class StreamSession {
 public:
  virtual ~StreamSession() = default;
  virtual void onOpen(std::shared_ptr<StreamSink> sink) = 0;
  virtual void onMessage(std::string_view /*text*/) {}
  virtual void onClose() = 0;
  // What to send after a quiet interval so that the peer (and we) notice a dead connection.
  virtual std::string keepAlive() = 0;
};

struct Request {
  std::string method;  // upper case
  std::string target;  // as received, with query
  std::string path;    // percent-decoded path without query
  std::map<std::string, std::string> query;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;
  std::string remoteAddress;
  bool websocketUpgrade = false;
  std::map<std::string, std::string> params;  // path parameters filled by the router

  std::optional<std::string_view> header(std::string_view name) const;
  std::optional<std::string> cookie(std::string_view name) const;
  std::optional<std::string> queryValue(const std::string& name) const;
};

struct Response {
  int status = 200;
  // When set, the body is this file, streamed by the network layer rather than held in memory.
  std::optional<std::filesystem::path> file;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Set for a long-lived answer. With `websocket` the network layer completes the upgrade and
  // passes frames to the session; otherwise it sends the headers and streams what the session
  // sends (Server-Sent Events).
  std::shared_ptr<StreamSession> stream;
  bool websocket = false;

  void setHeader(std::string name, std::string value);
  std::optional<std::string_view> header(std::string_view name) const;

  static Response json(int status, const nlohmann::json& body);
  static Response error(int status, std::string_view error, std::string_view code = {},
                        std::string_view message = {});
};

// Thrown by handlers for any failure the caller should see; becomes the error body
// {"error", optional "code", optional "message"}.
struct ApiError {
  int status;
  std::string error;
  std::string code;
  std::string message;
};

// Thrown when a caller must wait (too many attempts): a 429 with Retry-After, and an error
// sentence that says how long.
struct RetryLater {
  std::int64_t seconds;
  std::string error;
  std::string code;
};

// Percent-decoding of a path or query component; nullopt when the encoding is broken.
std::optional<std::string> percentDecode(std::string_view in, bool plusIsSpace);
std::string percentEncode(std::string_view in);
// Splits a request target into its decoded path and query map.
bool parseTarget(std::string_view target, std::string& path,
                 std::map<std::string, std::string>& query);

}  // namespace halvora::service
