// Kiosk event streams (Server-Sent Events), one set per clinic. The hub fans every
// publish for a clinic or organisation out to here as well, so one state change reaches both
// the signed-in screens and the waiting-room kiosks.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "http/message.hpp"

namespace halvora::service {

// Who a live connection speaks for and until when (see Hub).
struct LiveIdentity {
  std::string userId;
  std::string sessionId;  // the sign-in (refresh chain) the token came from; may be empty
  std::string role;
  std::optional<std::string> clinicId;
  std::optional<std::string> orgId;
  std::int64_t expiresAt = 0;  // 0: not checked
};

// One named event in the stream's wire form: "event:", "data:" (one line of JSON), "id:".
std::string formatStreamEvent(const std::string& event, const nlohmann::json& data,
                              std::uint64_t id);

using LiveVerdict = std::function<std::optional<bool>(const LiveIdentity&)>;

class KioskStreams {
 public:
  std::shared_ptr<StreamSession> open(const std::string& clinicId);
  std::shared_ptr<StreamSession> open(const std::string& clinicId, const LiveIdentity& identity);
  // Ends the streams the verdict picks (an event stream has no reconnect hint of its own).
  void closeWhere(const LiveVerdict& verdict);
  void publish(const std::string& clinicId, const std::string& event, const nlohmann::json& payload);
  std::size_t count() const;
  void closeAll();

 private:
  friend class KioskStreamSession;
  void attach(const std::string& clinicId, const std::shared_ptr<StreamSink>& sink,
              const LiveIdentity& identity);
  void detach(const std::string& clinicId, const std::shared_ptr<StreamSink>& sink);

  mutable std::mutex mutex_;
  std::map<std::string, std::map<std::shared_ptr<StreamSink>, LiveIdentity>> streams_;
  std::atomic<std::uint64_t> nextId_{1};
};

}  // namespace halvora::service
