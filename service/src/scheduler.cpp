/*
 * Runs delayed jobs once they fall due, from a background thread or through a direct call to
 * runDue. Jobs wait in a queue ordered by due time under one mutex. The thread wakes each tick to
 * run what is due, until stop ends it and leaves later jobs unrun.
 */
#include "scheduler.hpp"

#include <chrono>
#include <iostream>

namespace halvora::service {

void Scheduler::after(std::int64_t delayMillis, std::function<void()> job) {
  auto due = nowMillis_() + delayMillis;
  std::lock_guard lock(mutex_);
  jobs_.emplace(due, std::move(job));
}

std::size_t Scheduler::runDue() {
  std::size_t ran = 0;
  for (;;) {
    // The job is taken out under the lock but run after its release, so it can itself call after
    // to schedule another.
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty() || jobs_.begin()->first > nowMillis_()) return ran;
      job = std::move(jobs_.begin()->second);
      jobs_.erase(jobs_.begin());
    }
    try {
      job();
    } catch (const std::exception& e) {
      std::cerr << "halvora-service: scheduled job failed: " << e.what() << "\n";
    }
    ++ran;
  }
}

std::size_t Scheduler::pending() {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

void Scheduler::start(std::int64_t tickMillis) {
  if (thread_.joinable()) return;
  thread_ = std::thread([this, tickMillis] {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      wake_.wait_for(lock, std::chrono::milliseconds(tickMillis), [this] { return stopping_; });
      if (stopping_) break;
      lock.unlock();
      runDue();
      lock.lock();
    }
  });
}

void Scheduler::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace halvora::service
