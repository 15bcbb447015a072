/*
 * Runs posted jobs one by one on a dedicated thread and, when the queue is empty, the settle
 * callback once its deadline has passed. Callers and the thread share the queue, the stop flag and
 * the rule under mutex_, and wake_ signals a change to any of them. Jobs and the callback run with
 * that mutex released, so they may post in turn.
 */
#include "command_lane.hpp"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace verolune::platform {

CommandLane::CommandLane() { start(); }

CommandLane::CommandLane(SettleRule rule, std::function<void()> settle)
    : rule_(rule), settle_(std::move(settle)) {
  // Started last, because the new thread uses the members at once.
  start();
}

void CommandLane::start() {
  // The stack a main thread has: the commands ran there before.
  constexpr std::size_t kStack = 8u << 20;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStack);
  const int rc = pthread_create(&thread_, &attr, &CommandLane::loop, this);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::runtime_error(std::string("fil des commandes impossible à créer : ") + std::strerror(rc));
  pthread_setname_np(thread_, "commandes");
}

CommandLane::~CommandLane() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  pthread_join(thread_, nullptr);
}

void CommandLane::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

// The marker captures locals by reference, which holds only because this waits until it has run.
// It notifies with the lock held, so done_cv cannot be destroyed before the call.
void CommandLane::drain() {
  std::mutex done_mutex;
  std::condition_variable done_cv;
  bool done = false;
  post([&] {
    std::lock_guard lock(done_mutex);
    done = true;
    done_cv.notify_one();
  });
  std::unique_lock lock(done_mutex);
  done_cv.wait(lock, [&] { return done; });
}

bool CommandLane::drain_for(std::chrono::milliseconds limit) {
  // Shared with the marker job, which may run after this has given up.
  struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  auto state = std::make_shared<Done>();
  post([state] {
    std::lock_guard lock(state->mutex);
    state->done = true;
    state->cv.notify_one();
  });
  std::unique_lock lock(state->mutex);
  return state->cv.wait_for(lock, limit, [&] { return state->done; });
}

// The running job is not counted: the loop removes it before calling it.
std::size_t CommandLane::waiting() {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

void CommandLane::replied(std::size_t bytes) {
  if (!rule_) return;
  {
    std::lock_guard lock(mutex_);
    rule_->replied(bytes, SettleRule::Clock::now());
  }
  // The thread may be sleeping without a deadline; waking it makes it ask the rule again.
  wake_.notify_one();
}

void* CommandLane::loop(void* self) {
  auto* lane = static_cast<CommandLane*>(self);
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(lane->mutex_);
      // The deadline is recomputed after each wake-up: with a quiet time of 2 s, a reply at 11 s
      // moves it from 12 s to 13 s.
      while (!lane->stopping_ && lane->jobs_.empty()) {
        const auto due = lane->rule_ ? lane->rule_->due() : std::nullopt;
        if (!due) {
          lane->wake_.wait(lock);
        } else if (SettleRule::Clock::now() < *due) {
          lane->wake_.wait_until(lock, *due);
        } else {
          // Reset before unlocking, so replies counted while settle_ runs belong to the next
          // round.
          lane->rule_->settled();
          lock.unlock();
          try {
            lane->settle_();
          } catch (...) {
          }
          lock.lock();
        }
      }
      // An empty queue here means stopping_ is set; jobs still queued at shutdown run first.
      if (lane->jobs_.empty()) return nullptr;
      job = std::move(lane->jobs_.front());
      lane->jobs_.pop_front();
    }
    // A job answers its own faults (the command table does); one that
    // escapes still leaves the lane running for the next.
    try {
      job();
    } catch (...) {
    }
  }
}

}  // namespace verolune::platform
