/*
 * Routes events to live connections by group name and passes selected clinic events on to the
 * kiosk streams. A client first negotiates, which parks its groups under a token; claim() trades
 * the token for them, openSession() builds the session, and the session calls join() after its
 * handshake. From then until leave() the connection receives what is published to its groups. One
 * mutex guards the pending, connection and group maps, and sends and closes happen after it is
 * released.
 */
#include "realtime/hub.hpp"

#include "crypto/random.hpp"
#include "crypto/tokens.hpp"
#include "realtime/kiosk_view.hpp"
#include "realtime/signalr.hpp"

namespace halvora::service {

namespace {
// An age of exactly 60 seconds still passes; 61 is stale, both in the sweep and in claim().
constexpr std::int64_t kPendingSeconds = 60;
}

std::vector<std::string> hubGroupsFor(const std::string& userId,
                                      const std::optional<std::string>& clinicId,
                                      const std::optional<std::string>& orgId) {
  // A clinic takes precedence: user u1 with clinic c1 and organisation o1 gets "user:u1" and
  // "clinic:c1", not "org:o1".
  std::vector<std::string> groups{"user:" + userId};
  if (clinicId)
    groups.push_back("clinic:" + *clinicId);
  else if (orgId)
    groups.push_back("org:" + *orgId);
  return groups;
}

Hub::Hub(KioskStreams& kiosks) : kiosks_(kiosks) {}

void Hub::publish(const std::string& group, const std::string& event,
                  const nlohmann::json& payload) {
  std::vector<std::shared_ptr<StreamSink>> targets;
  {
    std::lock_guard lock(mutex_);
    // Relies on every id in groups_ having an entry in connections_; operator[] would otherwise
    // create one with a null sink. Change the two maps together, under the lock.
    if (auto it = groups_.find(group); it != groups_.end())
      for (const auto& id : it->second) targets.push_back(connections_[id].sink);
  }
  if (!targets.empty()) {
    auto frame = signalrInvocation(event, queueEventPayload(event, payload));
    for (auto& sink : targets) sink->send(frame);
  }
  // Runs even when no signed-in screen is connected. The kiosk copy is made from the original
  // payload, and substr(7) cuts the prefix, so "clinic:c1" publishes to "c1".
  if (!reachesKiosks(event)) return;
  if (group.rfind("clinic:", 0) == 0)
    kiosks_.publish(group.substr(7), event, kioskPayload(event, payload));
}

bool reachesKiosks(std::string_view event) {
  // The kiosk stream is read by a screen in the waiting room: clinic chat, payments and staff
  // changes stay inside the signed-in workspaces.
  static constexpr std::string_view kKioskEvents[] = {"queueUpdated", "patientCalled",
                                                      "clinicUpdated", "doctorPrefsUpdated",
                                                      "registrationStatusChanged"};
  for (auto e : kKioskEvents)
    if (e == event) return true;
  return false;
}

Hub::Negotiation Hub::negotiate(std::vector<std::string> groups) {
  Negotiation n{randomHex(16), randomHex(24)};
  auto now = unixNow();
  std::lock_guard lock(mutex_);
  // Tokens that are never claimed have no timer; each negotiation sweeps out the stale ones.
  for (auto it = pending_.begin(); it != pending_.end();)
    it = now - it->second.created > kPendingSeconds ? pending_.erase(it) : std::next(it);
  pending_[n.connectionToken] = {n.connectionId, std::move(groups), now};
  return n;
}

std::optional<std::pair<std::string, std::vector<std::string>>> Hub::claim(
    const std::string& token) {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(token);
  if (it == pending_.end()) return std::nullopt;
  auto p = std::move(it->second);
  // Erased before the age check, so the first claim uses up a token even if it is stale.
  pending_.erase(it);
  if (unixNow() - p.created > kPendingSeconds) return std::nullopt;
  return std::make_pair(std::move(p.connectionId), std::move(p.groups));
}

std::shared_ptr<StreamSession> Hub::openSession(std::string connectionId,
                                                std::vector<std::string> groups,
                                                LiveIdentity identity) {
  return std::make_shared<SignalRSession>(*this, std::move(connectionId), std::move(groups),
                                          std::move(identity));
}

void Hub::join(const std::string& connectionId, const std::vector<std::string>& groups,
               std::shared_ptr<StreamSink> sink, const LiveIdentity& identity) {
  std::lock_guard lock(mutex_);
  // The stored groups are the list leaveLocked() later walks, so they must match the sets filled
  // below.
  connections_[connectionId] = {std::move(sink), groups, identity};
  for (const auto& g : groups) groups_[g].insert(connectionId);
}

void Hub::closeWhere(const LiveVerdict& verdict) {
  // The verdict may read the database; it runs outside the hub's lock, because handlers publish
  // while holding the database's.
  std::vector<std::pair<std::string, LiveIdentity>> all;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, c] : connections_) all.emplace_back(id, c.identity);
  }
  std::vector<std::pair<std::string, bool>> picked;
  for (const auto& [id, identity] : all)
    if (auto allowReconnect = verdict(identity)) picked.emplace_back(id, *allowReconnect);
  std::vector<std::pair<std::shared_ptr<StreamSink>, bool>> ending;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, allowReconnect] : picked) {
      // Looked up again because the connection may have left while the verdicts ran unlocked. The
      // sink is copied before leaveLocked() erases the entry that holds it.
      auto it = connections_.find(id);
      if (it == connections_.end()) continue;
      ending.emplace_back(it->second.sink, allowReconnect);
      leaveLocked(id);
    }
  }
  for (auto& [sink, allowReconnect] : ending) {
    sink->send(signalrClose(allowReconnect, allowReconnect ? "" : "Your access has ended"));
    sink->close();
  }
}

void Hub::leave(const std::string& connectionId) {
  std::lock_guard lock(mutex_);
  leaveLocked(connectionId);
}

// The caller must hold mutex_, which cannot be locked twice. An unknown id is ignored, so a
// session may leave again on close after closeWhere() has removed it.
void Hub::leaveLocked(const std::string& connectionId) {
  auto it = connections_.find(connectionId);
  if (it == connections_.end()) return;
  for (const auto& g : it->second.groups) {
    auto git = groups_.find(g);
    if (git == groups_.end()) continue;
    git->second.erase(connectionId);
    if (git->second.empty()) groups_.erase(git);
  }
  connections_.erase(it);
}

std::size_t Hub::connectionCount() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

void Hub::closeAll() {
  std::vector<std::shared_ptr<StreamSink>> all;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, c] : connections_) all.push_back(c.sink);
  }
  // The maps are left alone here; each session removes itself through leave() when its onClose
  // runs.
  auto frame = signalrClose(true);
  for (auto& s : all) {
    s->send(frame);
    s->close();
  }
}

}  // namespace halvora::service
