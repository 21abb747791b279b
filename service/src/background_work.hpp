// A worker thread with its own queue, for work that must not hold up an answer.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace halvora::service {

// One thread for work whose cost must not show in an answer's timing (mailing a reset code:
// known and unknown addresses must answer alike). Bounded: past the cap, work is dropped.
class BackgroundWork {
 public:
  BackgroundWork();
  ~BackgroundWork();
  bool post(std::function<void()> work);
  void drain();  // waits until everything posted so far has run
  // Drops the work not yet started; what is running finishes.
  void discardPending();

 private:
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::function<void()>> queue_;
  bool busy_ = false, stopping_ = false;
  std::thread thread_;
};

}  // namespace halvora::service
