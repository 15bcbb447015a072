#include "runtime.hpp"

namespace verolune {

Runtime::Runtime() {
  unsigned n = std::thread::hardware_concurrency();
  pool_ = std::make_unique<asio::thread_pool>(n ? n : 1);
}

Runtime::~Runtime() {
  wait_idle();
  pool_->join();
}

void Runtime::spawn(std::function<void()> task) {
  {
    std::lock_guard lk(mutex_);
    ++running_;
  }
  asio::post(*pool_, [this, task = std::move(task)] {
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

}  // namespace verolune
