// Limits on guessable secrets and on requests that cost the service real work: an exponential
// back-off after failures, and sliding-window rate limits. Both are kept in memory per key (an
// account's identifier or a client address) and are thread-safe. Keys that have gone quiet are
// dropped, so a flood of made-up keys cannot grow them without bound.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace halvora::service {

class FailureBackoff {
 public:
  // Failures are counted until the key has been quiet for `window` seconds. The
  // `freeFailures`-th failure and each one after it make the key wait, starting at `firstDelay`
  // seconds and doubling up to `maxDelay`.
  FailureBackoff(int freeFailures, std::int64_t window, std::int64_t firstDelay,
                 std::int64_t maxDelay);
  // Seconds the key must still wait before its next try; 0 when it may try now.
  std::int64_t retryAfter(const std::string& key, std::int64_t now);
  void failed(const std::string& key, std::int64_t now);
  void succeeded(const std::string& key);
  void clear();

 private:
  struct Entry {
    int failures = 0;
    std::int64_t lastFailure = 0;
    std::int64_t blockedUntil = 0;
  };
  void prune(std::int64_t now);
  int free_;
  std::int64_t window_, firstDelay_, maxDelay_;
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

class RateLimit {
 public:
  struct Rule {
    int count;
    std::int64_t window;  // seconds
  };
  explicit RateLimit(std::vector<Rule> rules);
  // Counts one event for the key when every rule allows it and answers 0; otherwise counts
  // nothing and answers the seconds until the event would be allowed.
  std::int64_t take(const std::string& key, std::int64_t now);
  // Like take() but only looks.
  std::int64_t wait(const std::string& key, std::int64_t now);
  // Counts one event without asking.
  void record(const std::string& key, std::int64_t now);
  void clear();

 private:
  std::int64_t waitLocked(const std::string& key, std::int64_t now);
  void prune(std::int64_t now);
  std::vector<Rule> rules_;
  std::int64_t longest_ = 0;
  std::mutex mutex_;
  std::map<std::string, std::deque<std::int64_t>> events_;
};

// Things that last (open connections) counted per key up to a cap. A lease holds one place
// until it is dropped; leases may outlive the limit itself.
class ConcurrencyLimit {
 public:
  explicit ConcurrencyLimit(int cap);
  // A place for the key, or null when the key holds `cap` places already.
  std::shared_ptr<void> acquire(const std::string& key);
  int count(const std::string& key) const;

 private:
  struct State {
    std::mutex mutex;
    std::map<std::string, int> counts;  // keys with no place held are removed
  };
  int cap_;
  std::shared_ptr<State> state_;
};

// Raises the soft limit on open descriptors to the hard one; answers the limit now in force.
std::uint64_t raiseDescriptorLimit();
// The connection cap that leaves descriptors for everything else under `descriptorLimit`.
int connectionCap(int wanted, std::uint64_t descriptorLimit);

// "30 seconds", "2 minutes", "1 hour": a wait in words a user understands.
std::string waitInWords(std::int64_t seconds);

}  // namespace halvora::service
