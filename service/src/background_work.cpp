/*
 * Runs posted functions one at a time, in posting order, on a single thread. The mutex guards the
 * queue and both flags, and is released while a function runs so that callers can go on posting.
 */
#include "background_work.hpp"

#include <exception>
#include <iostream>

namespace halvora::service {

BackgroundWork::BackgroundWork() {
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Reached with an empty queue only when stopping, so work queued before destruction still
      // runs.
      if (queue_.empty()) return;
      auto work = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      try {
        work();
      } catch (const std::exception& e) {
        std::cerr << "halvora-service: background work failed: " << e.what() << "\n";
      }
      lock.lock();
      busy_ = false;
      idle_.notify_all();
    }
  });
}

BackgroundWork::~BackgroundWork() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool BackgroundWork::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= 1024) return false;
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
  return true;
}

void BackgroundWork::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void BackgroundWork::discardPending() {
  std::lock_guard lock(mutex_);
  queue_.clear();
  // With nothing running, the worker will not signal idle_ for the emptied queue, so a waiting
  // drain() is woken here.
  if (!busy_) idle_.notify_all();
}

}  // namespace halvora::service
