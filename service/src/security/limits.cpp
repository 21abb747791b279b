/*
 * Holds back costly or guessable operations in three ways: a back-off that grows with failures,
 * sliding windows over event times, and a count of places held at once. The first two read no
 * clock; callers pass `now` in seconds. FailureBackoff expects its caller to ask with retryAfter()
 * and then report the outcome, while RateLimit::take() checks and counts under one lock. The free
 * functions word a wait and size the connection cap.
 */
#include "security/limits.hpp"

#include <sys/resource.h>

#include <algorithm>

namespace halvora::service {

namespace {
constexpr std::size_t kPruneAbove = 10000;
}

FailureBackoff::FailureBackoff(int freeFailures, std::int64_t window, std::int64_t firstDelay,
                               std::int64_t maxDelay)
    : free_(freeFailures), window_(window), firstDelay_(firstDelay), maxDelay_(maxDelay) {}

std::int64_t FailureBackoff::retryAfter(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return 0;
  return std::max<std::int64_t>(0, it->second.blockedUntil - now);
}

void FailureBackoff::failed(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mutex_);
  // Pruning scans the whole map, so it waits for this size. Doing it before the lookup keeps `e`
  // from referring to an erased entry.
  if (entries_.size() > kPruneAbove) prune(now);
  auto& e = entries_[key];
  // A quiet window forgets the count; a guesser who waits out each delay stays counted.
  if (e.failures > 0 && now - e.lastFailure > window_ && now >= e.blockedUntil) e = Entry{};
  e.lastFailure = now;
  ++e.failures;
  if (e.failures >= free_) {
    // With free_ 5, firstDelay_ 30 and maxDelay_ 900, the fifth failure blocks for 30 seconds, the
    // sixth for 60 and the tenth for 900, since 30 << 5 is 960. The cap of 20 keeps the shift from
    // growing with the count.
    auto over = std::min(e.failures - free_, 20);
    auto delay = std::min(maxDelay_, firstDelay_ << over);
    e.blockedUntil = now + delay;
  }
}

void FailureBackoff::succeeded(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

void FailureBackoff::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

// The caller holds mutex_. An entry that is still blocked stays even after a quiet window, or a
// long delay would end early.
void FailureBackoff::prune(std::int64_t now) {
  for (auto it = entries_.begin(); it != entries_.end();)
    it = (now - it->second.lastFailure > window_ && now >= it->second.blockedUntil)
             ? entries_.erase(it)
             : std::next(it);
}

RateLimit::RateLimit(std::vector<Rule> rules) : rules_(std::move(rules)) {
  for (const auto& r : rules_) longest_ = std::max(longest_, r.window);
}

// The caller holds mutex_, which is not recursive. Times are appended as they come, so the oldest
// is in front as long as `now` does not go back.
std::int64_t RateLimit::waitLocked(const std::string& key, std::int64_t now) {
  auto it = events_.find(key);
  if (it == events_.end()) return 0;
  auto& times = it->second;
  while (!times.empty() && now - times.front() >= longest_) times.pop_front();
  std::int64_t wait = 0;
  for (const auto& rule : rules_) {
    // The events inside this rule's window, newest last.
    auto first = std::find_if(times.begin(), times.end(),
                              [&](std::int64_t t) { return now - t < rule.window; });
    auto inside = static_cast<int>(times.end() - first);
    // With three events per 60 seconds and events at 10, 20 and 30, a call at 40 answers 10 + 60 -
    // 40 = 30. If record() has gone past the count, the third newest event still decides.
    if (inside >= rule.count) {
      // Allowed again once the oldest event that keeps the count at its limit has left.
      auto oldest = *(times.end() - rule.count);
      wait = std::max(wait, oldest + rule.window - now);
    }
  }
  return wait;
}

std::int64_t RateLimit::wait(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mutex_);
  return waitLocked(key, now);
}

std::int64_t RateLimit::take(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mutex_);
  // A refused event is not stored, so repeated tries do not lengthen the wait.
  if (auto w = waitLocked(key, now); w > 0) return w;
  if (events_.size() > kPruneAbove) prune(now);
  events_[key].push_back(now);
  return 0;
}

void RateLimit::record(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mutex_);
  if (events_.size() > kPruneAbove) prune(now);
  auto& times = events_[key];
  times.push_back(now);
  while (!times.empty() && now - times.front() >= longest_) times.pop_front();
}

void RateLimit::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

// The caller holds mutex_. The newest time is enough to judge a key; waitLocked() can leave empty
// lists behind.
void RateLimit::prune(std::int64_t now) {
  for (auto it = events_.begin(); it != events_.end();)
    it = (it->second.empty() || now - it->second.back() >= longest_) ? events_.erase(it)
                                                                     : std::next(it);
}

std::string waitInWords(std::int64_t seconds) {
  if (seconds < 60) {
    auto s = std::max<std::int64_t>(1, seconds);
    return std::to_string(s) + (s == 1 ? " second" : " seconds");
  }
  // Rounds up so that the wait is not understated: 61 seconds gives "2 minutes", and 3541 gives 60
  // minutes, hence "1 hour".
  auto minutes = (seconds + 59) / 60;
  if (minutes < 60) return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  auto hours = (minutes + 59) / 60;
  return std::to_string(hours) + (hours == 1 ? " hour" : " hours");
}

ConcurrencyLimit::ConcurrencyLimit(int cap) : cap_(cap), state_(std::make_shared<State>()) {}

// Copies of the returned pointer share one place, which is given back when the last of them is
// dropped.
std::shared_ptr<void> ConcurrencyLimit::acquire(const std::string& key) {
  {
    std::lock_guard lock(state_->mutex);
    auto& n = state_->counts[key];
    if (n >= cap_) return nullptr;
    ++n;
  }
  // The lease's deleter gives the place back.
  return std::shared_ptr<void>(new char(0), [state = state_, key](void* token) {
    delete static_cast<char*>(token);
    std::lock_guard lock(state->mutex);
    auto it = state->counts.find(key);
    if (it != state->counts.end() && --it->second <= 0) state->counts.erase(it);
  });
}

int ConcurrencyLimit::count(const std::string& key) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->counts.find(key);
  return it == state_->counts.end() ? 0 : it->second;
}

std::uint64_t raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // If raising fails, the old soft limit stays in force and is the one answered.
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? std::uint64_t{1} << 20 : limit.rlim_cur;
}

int connectionCap(int wanted, std::uint64_t descriptorLimit) {
  // Past the descriptor limit accept() fails and nobody is answered, not even with a 503; the
  // database, its journal, files being served and outgoing calls need descriptors too.
  constexpr std::uint64_t kReserved = 128;
  // 1024 descriptors leave room for 896 connections. At 144 or fewer the room is 16, and the
  // unsigned subtraction cannot wrap.
  auto room = descriptorLimit > kReserved + 16 ? descriptorLimit - kReserved : 16;
  return static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(wanted), room));
}

}  // namespace halvora::service
