#include "realtime/signalr.hpp"

#include "http/json_body.hpp"
#include "realtime/hub.hpp"

namespace halvora::service {

namespace {
// Client records are small; a peer that never sends a separator is not allowed to grow the
// buffer without bound.
constexpr std::size_t kMaxRecord = 64 * 1024;
}  // namespace

std::string signalrFrame(const nlohmann::json& message) {
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + kRecordSeparator;
}

std::string signalrInvocation(const std::string& target, const nlohmann::json& argument) {
  return signalrFrame(
      {{"type", 1}, {"target", target}, {"arguments", nlohmann::json::array({argument})}});
}

std::string signalrPing() { return signalrFrame({{"type", 6}}); }

std::string signalrClose(bool allowReconnect, const std::string& error) {
  nlohmann::json m = {{"type", 7}, {"allowReconnect", allowReconnect}};
  if (!error.empty()) m["error"] = error;
  return signalrFrame(m);
}

std::vector<std::string> takeRecords(std::string& buffer) {
  std::vector<std::string> out;
  std::size_t start = 0, sep;
  while ((sep = buffer.find(kRecordSeparator, start)) != std::string::npos) {
    out.push_back(buffer.substr(start, sep - start));
    start = sep + 1;
  }
  buffer.erase(0, start);
  return out;
}

SignalRSession::SignalRSession(Hub& hub, std::string connectionId, std::vector<std::string> groups,
                               LiveIdentity identity)
    : hub_(hub),
      connectionId_(std::move(connectionId)),
      groups_(std::move(groups)),
      identity_(std::move(identity)) {}

void SignalRSession::onOpen(std::shared_ptr<StreamSink> sink) { sink_ = std::move(sink); }

void SignalRSession::onMessage(std::string_view text) {
  if (closed_) return;
  buffer_.append(text);
  for (auto& record : takeRecords(buffer_)) {
    try {
      handle(record);
    } catch (const std::exception&) {
      // handle() reads type-safely; this is the last line of defence for the close path.
      fail("Invalid message");
    }
    if (closed_) return;
  }
  if (buffer_.size() > kMaxRecord) fail("Message too large");
}

void SignalRSession::fail(const std::string& error) {
  closed_ = true;
  // Leave the groups now rather than when the socket is torn down: a client that stops reading
  // must not go on receiving patient data while its close is pending.
  hub_.leave(connectionId_);
  if (!sink_) return;
  if (handshakeDone_)
    sink_->send(signalrClose(false, error));
  else
    sink_->send(signalrFrame({{"error", error}}));
  sink_->close();
}

void SignalRSession::handle(const std::string& record) {
  // Deep nesting is refused unparsed, as in request bodies: later copies would recurse per level.
  if (!jsonNestingWithin(record, kMaxJsonDepth)) return fail("Invalid message");
  auto message = nlohmann::json::parse(record, nullptr, false);
  if (!message.is_object()) return fail("Invalid message");

  if (!handshakeDone_) {
    auto protocol = message.find("protocol");
    auto version = message.find("version");
    if (protocol == message.end() || !protocol->is_string() || version == message.end() ||
        !version->is_number_integer())
      return fail("Invalid handshake request");
    if (*protocol != "json")
      return fail("The protocol '" + protocol->get<std::string>() + "' is not supported.");
    if (*version != 1)
      return fail("The server does not support version " + version->dump() +
                  " of the 'json' protocol.");
    handshakeDone_ = true;
    sink_->send(signalrFrame(nlohmann::json::object()));
    hub_.join(connectionId_, groups_, sink_, identity_);
    return;
  }

  // Every field is checked for its type before it is read: a number where a string belongs
  // must end this connection cleanly, never throw through the network layer.
  auto type = message.find("type");
  if (type == message.end() || !type->is_number_integer()) return fail("Invalid message");
  switch (type->get<std::int64_t>()) {
    case 1:    // invocation
    case 4: {  // stream invocation
      auto id = message.find("invocationId");
      auto target = message.find("target");
      auto arguments = message.find("arguments");
      if (id != message.end() && !id->is_string()) return fail("Invalid invocation id");
      if (target == message.end() || !target->is_string()) return fail("Invalid invocation target");
      if (arguments != message.end() && !arguments->is_array())
        return fail("Invalid invocation arguments");
      // This hub has no methods the client may call; answer so that a waiting caller ends.
      if (id != message.end())
        sink_->send(
            signalrFrame({{"type", 3},
                          {"invocationId", *id},
                          {"error", "Unknown hub method '" + target->get<std::string>() + "'"}}));
      return;
    }
    case 5:  // cancel invocation
    case 6:  // ping
      return;
    case 7:  // close
      closed_ = true;
      hub_.leave(connectionId_);
      sink_->close();
      return;
    default:
      return;  // unknown types are ignored, as the protocol asks
  }
}

void SignalRSession::onClose() {
  closed_ = true;
  hub_.leave(connectionId_);
  sink_.reset();
}

}  // namespace halvora::service
