#include "runtime.hpp"

#include <algorithm>

namespace verolune {

namespace {
// Set on the threads that run command tasks.
thread_local bool on_worker = false;
}  // namespace

Runtime::Runtime() {
  unsigned n = std::thread::hardware_concurrency();
  // A pool built for a single thread assumes no other thread ever joins it;
  // stand-ins do.
  pool_ = std::make_shared<asio::thread_pool>(std::max(n, 2u));
}

Runtime::~Runtime() {
  wait_idle();
  // Once the queue is empty and the pool joined, the stand-ins return too.
  pool_->join();
  for (auto& t : stand_ins_) t.join();
}

void Runtime::spawn(std::function<void()> task) {
  {
    std::lock_guard lk(mutex_);
    ++running_;
  }
  asio::post(*pool_, [this, task = std::move(task)] {
    on_worker = true;
    try {
      task();
    } catch (...) {
      // The task's own adapter answers its call; nothing may escape here.
    }
    std::lock_guard lk(mutex_);
    if (--running_ == 0) idle_.notify_all();
  });
}

void Runtime::wait_idle() {
  std::unique_lock lk(mutex_);
  idle_.wait(lk, [this] { return running_ == 0; });
}

int Runtime::tasks_waiting() {
  std::lock_guard lk(mutex_);
  return waiting_;
}

Runtime::WorkerWait::WorkerWait(Runtime& rt) : rt_(on_worker ? &rt : nullptr) {
  if (!rt_) return;
  std::lock_guard lk(rt_->mutex_);
  ++rt_->waiting_;
  // One stand-in per task that waits at the same time, kept for later
  // waits; as many as there can be blocking jobs at most.
  if (rt_->waiting_ > static_cast<int>(rt_->stand_ins_.size()) && rt_->stand_ins_.size() < 512) {
    try {
      rt_->stand_ins_.emplace_back([pool = rt_->pool_] { pool->attach(); });
    } catch (const std::system_error&) {
      // No thread to spare: this task waits on its worker as before.
    }
  }
}

Runtime::WorkerWait::~WorkerWait() {
  if (!rt_) return;
  std::lock_guard lk(rt_->mutex_);
  --rt_->waiting_;
}

}  // namespace verolune
