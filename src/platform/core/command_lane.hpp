#pragma once
// One thread of its own for the host's commands the pages send: they run
// there one at a time, in the order they arrived, so that a page's write is
// seen by the read it sends after it, while the window's loop stays free to
// paint, move the window and hand the earlier answers to the page.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace verolune::platform {

// When the memory that a burst of large replies leaves behind is handed
// back: once the replies since the last time add up to `min_bytes` or more
// and none has left for `quiet`. Never while replies still flow, never after
// each reply, and not after a run of small ones.
class SettleRule {
 public:
  using Clock = std::chrono::steady_clock;

  SettleRule(std::size_t min_bytes, Clock::duration quiet) : min_bytes_(min_bytes), quiet_(quiet) {}

  // A reply of `bytes` left at `at`.
  void replied(std::size_t bytes, Clock::time_point at) {
    bytes_ += bytes;
    last_ = at;
  }
  // When to settle, unless another reply leaves first; none when there is
  // nothing worth it.
  std::optional<Clock::time_point> due() const {
    if (bytes_ < min_bytes_) return std::nullopt;
    return last_ + quiet_;
  }
  void settled() { bytes_ = 0; }

 private:
  std::size_t min_bytes_;
  Clock::duration quiet_;
  std::size_t bytes_ = 0;
  Clock::time_point last_{};
};

class CommandLane {
 public:
  CommandLane();
  // `settle` runs on the lane, between jobs, when the rule says so.
  CommandLane(SettleRule rule, std::function<void()> settle);
  // What was posted still runs, then the thread ends.
  ~CommandLane();
  CommandLane(const CommandLane&) = delete;
  CommandLane& operator=(const CommandLane&) = delete;

  // Runs the job on the lane after every job posted before it.
  void post(std::function<void()> job);

  // Returns once every job posted before has run. Never from the lane.
  void drain();
  // The same, waiting at most `limit`: false when a job is still running
  // (or waiting) then.
  bool drain_for(std::chrono::milliseconds limit);

  // Jobs posted and not started yet.
  std::size_t waiting();

  // A reply of `bytes` has left (from any thread): counted by the rule.
  void replied(std::size_t bytes);

 private:
  static void* loop(void* self);
  void start();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::optional<SettleRule> rule_;
  std::function<void()> settle_;
  pthread_t thread_{};
};

}  // namespace verolune::platform
