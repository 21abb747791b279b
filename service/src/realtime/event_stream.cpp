/*
 * Keeps the open event streams of each clinic and writes published events to them. Opening yields
 * a session; its onOpen sends a preamble and attaches the sink to streams_, and its onClose takes
 * it out again. One mutex guards streams_ and is held only to read or change the map: verdicts,
 * sends and closes work on copied sinks after it is released.
 */
#include "realtime/event_stream.hpp"

#include <tuple>
#include <vector>

namespace halvora::service {

// Invalid UTF-8 in the data is replaced instead of making dump() throw. The blank line at the end
// completes the frame.
std::string formatStreamEvent(const std::string& event, const nlohmann::json& data,
                              std::uint64_t id) {
  // Event names come from code, but a line break in one would split the frame: drop them.
  std::string name;
  for (char c : event)
    if (c != '\n' && c != '\r') name.push_back(c);
  // dump() escapes control characters, so the JSON is a single line.
  return "event: " + name +
         "\ndata: " + data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\nid: " + std::to_string(id) + "\n\n";
}

class KioskStreamSession : public StreamSession {
 public:
  KioskStreamSession(KioskStreams& owner, std::string clinicId, LiveIdentity identity)
      : owner_(owner), clinicId_(std::move(clinicId)), identity_(std::move(identity)) {}

  void onOpen(std::shared_ptr<StreamSink> sink) override {
    sink_ = std::move(sink);
    // The reconnection delay first, then a comment so that proxies and clients see bytes at once.
    sink_->send("retry: 3000\n\n: connected\n\n");
    // Attached only after the preamble is sent, so no published event can precede it.
    owner_.attach(clinicId_, sink_, identity_);
  }
  void onClose() override {
    // Null when onOpen never ran. A stream already detached by closeWhere() is no problem, as
    // detach() ignores unknown sinks.
    if (sink_) owner_.detach(clinicId_, sink_);
    sink_.reset();
  }
  std::string keepAlive() override { return ": keep-alive\n\n"; }

 private:
  KioskStreams& owner_;
  std::string clinicId_;
  LiveIdentity identity_;
  std::shared_ptr<StreamSink> sink_;
};

std::shared_ptr<StreamSession> KioskStreams::open(const std::string& clinicId) {
  return open(clinicId, LiveIdentity{});
}

std::shared_ptr<StreamSession> KioskStreams::open(const std::string& clinicId,
                                                  const LiveIdentity& identity) {
  return std::make_shared<KioskStreamSession>(*this, clinicId, identity);
}

void KioskStreams::attach(const std::string& clinicId, const std::shared_ptr<StreamSink>& sink,
                          const LiveIdentity& identity) {
  std::lock_guard lock(mutex_);
  streams_[clinicId][sink] = identity;
}

void KioskStreams::closeWhere(const LiveVerdict& verdict) {
  // The verdict may read the database: it runs outside the lock (publishers hold the database's).
  std::vector<std::tuple<std::string, std::shared_ptr<StreamSink>, LiveIdentity>> all;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [clinic, sinks] : streams_)
      for (const auto& [sink, identity] : sinks) all.emplace_back(clinic, sink, identity);
  }
  std::vector<std::shared_ptr<StreamSink>> ending;
  // Only the presence of a verdict counts here: true and false both end the stream, nullopt keeps
  // it.
  for (const auto& [clinic, sink, identity] : all)
    if (verdict(identity)) {
      detach(clinic, sink);
      ending.push_back(sink);
    }
  // Closed without the lock: a close that led straight to onClose would reach detach(), which
  // takes the same non-recursive mutex.
  for (auto& sink : ending) sink->close();
}

void KioskStreams::detach(const std::string& clinicId, const std::shared_ptr<StreamSink>& sink) {
  std::lock_guard lock(mutex_);
  auto it = streams_.find(clinicId);
  if (it == streams_.end()) return;
  it->second.erase(sink);
  if (it->second.empty()) streams_.erase(it);
}

void KioskStreams::publish(const std::string& clinicId, const std::string& event,
                           const nlohmann::json& payload) {
  std::vector<std::shared_ptr<StreamSink>> targets;
  {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(clinicId);
    if (it == streams_.end()) return;
    for (const auto& [sink, identity] : it->second) targets.push_back(sink);
  }
  // All clinics share the counter, so one clinic's ids can skip: if clinic A gets 1 and clinic B
  // gets 2, A's next is 3.
  auto frame = formatStreamEvent(event, payload, nextId_.fetch_add(1));
  for (auto& sink : targets) sink->send(frame);
}

std::size_t KioskStreams::count() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& [clinic, sinks] : streams_) n += sinks.size();
  return n;
}

void KioskStreams::closeAll() {
  std::vector<std::shared_ptr<StreamSink>> all;
  {
    std::lock_guard lock(mutex_);
    for (auto& [clinic, sinks] : streams_)
      for (const auto& [sink, identity] : sinks) all.push_back(sink);
  }
  // Entries stay in streams_ until each session's onClose detaches its own, so count() may still
  // be above zero afterwards.
  for (auto& s : all) s->close();
}

}  // namespace halvora::service
