// Kiosk event streams (Server-Sent Events), one set per organisation. The hub fans every
// publish for a clinic or organisation out to here as well, so one state change reaches both
// the signed-in screens and the waiting-room kiosks.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "http/message.hpp"

namespace halvora::service {

// One named event in the stream's wire form: "event:", "data:" (one line of JSON), "id:".
std::string formatStreamEvent(const std::string& event, const nlohmann::json& data,
                              std::uint64_t id);

class KioskStreams {
 public:
  std::shared_ptr<StreamSession> open(const std::string& orgId);
  void publish(const std::string& orgId, const std::string& event, const nlohmann::json& payload);
  std::size_t count() const;
  void closeAll();

 private:
  friend class KioskStreamSession;
  void attach(const std::string& orgId, const std::shared_ptr<StreamSink>& sink);
  void detach(const std::string& orgId, const std::shared_ptr<StreamSink>& sink);

  mutable std::mutex mutex_;
  std::map<std::string, std::set<std::shared_ptr<StreamSink>>> streams_;
  std::atomic<std::uint64_t> nextId_{1};
};

}  // namespace halvora::service
