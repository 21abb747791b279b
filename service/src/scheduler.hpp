// Jobs due at a time on the service's clock. The service ticks it from its own thread; tests
// move their clock and call runDue() themselves, so nothing in a test waits for real time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace halvora::service {

class Scheduler {
 public:
  explicit Scheduler(std::function<std::int64_t()> nowMillis) : nowMillis_(std::move(nowMillis)) {}
  ~Scheduler() { stop(); }
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void after(std::int64_t delayMillis, std::function<void()> job);
  // Runs, in time order, every job due by now (jobs a job adds included when already due).
  std::size_t runDue();
  std::size_t pending();
  // Ticks runDue() every `tickMillis` on a thread of its own until stop().
  void start(std::int64_t tickMillis);
  void stop();

 private:
  std::function<std::int64_t()> nowMillis_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<std::int64_t, std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace halvora::service
