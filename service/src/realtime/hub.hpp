// The real-time hub: SignalR connections grouped by tenant, and the one publish call every
// state change goes through.
//
// Groups:
//   "clinic:<clinicId>"  every connection of a user with that clinic
//   "org:<orgId>"        connections of users with an organisation but no clinic
//   "user:<userId>"      every connection of that user
// publish() to a clinic group also reaches that clinic's kiosk event streams (a kiosk shows one
// clinic's waiting room, even when its organisation runs several).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "http/message.hpp"
#include "realtime/event_stream.hpp"

namespace halvora::service {

// LiveIdentity and LiveVerdict (event_stream.hpp): a connection's right is checked again while it
// lives, because it may end (expiry, sign-out, deactivation, a new role or clinic). A verdict of
// nullopt keeps the connection; otherwise the close allows the client to reconnect (true: its
// token merely expired) or not.

class Hub {
 public:
  explicit Hub(KioskStreams& kiosks);

  void publish(const std::string& group, const std::string& event, const nlohmann::json& payload);

  // Negotiation hands out a connection token that the WebSocket request then claims once.
  struct Negotiation {
    std::string connectionId;
    std::string connectionToken;
  };
  Negotiation negotiate(std::vector<std::string> groups);
  // The groups of a negotiated connection; nullopt when unknown, used or stale.
  std::optional<std::pair<std::string, std::vector<std::string>>> claim(const std::string& token);

  std::shared_ptr<StreamSession> openSession(std::string connectionId,
                                             std::vector<std::string> groups,
                                             LiveIdentity identity = {});
  // Ends the connections the verdict picks, with a SignalR close; they leave their groups at once.
  void closeWhere(const LiveVerdict& verdict);
  std::size_t connectionCount() const;
  // Tells every client to reconnect (service stopping).
  void closeAll();

  // Used by the sessions once their handshake is done.
  void join(const std::string& connectionId, const std::vector<std::string>& groups,
            std::shared_ptr<StreamSink> sink, const LiveIdentity& identity = {});
  void leave(const std::string& connectionId);

 private:
  KioskStreams& kiosks_;
  mutable std::mutex mutex_;
  struct Connection {
    std::shared_ptr<StreamSink> sink;
    std::vector<std::string> groups;
    LiveIdentity identity;
  };
  void leaveLocked(const std::string& connectionId);
  std::map<std::string, Connection> connections_;
  std::map<std::string, std::set<std::string>> groups_;
  struct Pending {
    std::string connectionId;
    std::vector<std::string> groups;
    std::int64_t created;
  };
  std::map<std::string, Pending> pending_;
};

// Whether an event published to a clinic also goes to its kiosk streams.
bool reachesKiosks(std::string_view event);

// Groups a signed-in user's connections join.
std::vector<std::string> hubGroupsFor(const std::string& userId,
                                      const std::optional<std::string>& clinicId,
                                      const std::optional<std::string>& orgId);

}  // namespace halvora::service
