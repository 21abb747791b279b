// The SignalR JSON hub protocol over WebSocket, as the published protocol describes it:
// records end with 0x1E; the client opens with a handshake {"protocol":"json","version":1},
// answered by {}; then invocations (type 1), pings (type 6) and close (type 7).
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "http/message.hpp"
#include "realtime/hub.hpp"

namespace halvora::service {

class Hub;

inline constexpr char kRecordSeparator = '\x1e';

std::string signalrFrame(const nlohmann::json& message);
std::string signalrInvocation(const std::string& target, const nlohmann::json& argument);
std::string signalrPing();
std::string signalrClose(bool allowReconnect, const std::string& error = {});

// Splits complete records off the front of `buffer`, leaving an incomplete tail.
std::vector<std::string> takeRecords(std::string& buffer);

class SignalRSession : public StreamSession {
 public:
  SignalRSession(Hub& hub, std::string connectionId, std::vector<std::string> groups,
                 LiveIdentity identity = {});
  void onOpen(std::shared_ptr<StreamSink> sink) override;
  void onMessage(std::string_view text) override;
  void onClose() override;
  std::string keepAlive() override { return signalrPing(); }

  bool handshakeDone() const { return handshakeDone_; }

 private:
  void fail(const std::string& error);
  void handle(const std::string& record);

  Hub& hub_;
  std::string connectionId_;
  std::vector<std::string> groups_;
  LiveIdentity identity_;
  std::shared_ptr<StreamSink> sink_;
  std::string buffer_;
  bool handshakeDone_ = false;
  bool closed_ = false;
};

}  // namespace halvora::service
