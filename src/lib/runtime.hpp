#pragma once
// The asynchronous run time: one worker per logical processor for the
// command tasks, and blocking threads started on demand (at most 512) for
// their file work.
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>

#include "../vault/result.hpp"

namespace verolune {

class Runtime {
 public:
  Runtime();
  ~Runtime();

  // A detached task: nobody waits for it or cancels it.
  void spawn(std::function<void()> task);

  // Runs the job on a blocking thread and waits for its result. A job that
  // ends abnormally answers the run time's own text.
  template <class T>
  Result<T> blocking(std::function<Result<T>()> job) {
    blocking_slots_.acquire();
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    std::thread([this, promise, job = std::move(job)]() mutable {
      try {
        promise->set_value(job());
      } catch (const std::exception& e) {
        promise->set_value(Err{std::string("blocking task failed: ") + e.what()});
      } catch (...) {
        promise->set_value(Err{"blocking task failed"});
      }
      blocking_slots_.release();
    }).detach();
    return future.get();
  }

  // Waits until every spawned task has ended (the stdio harness at the end
  // of its input).
  void wait_idle();

 private:
  std::unique_ptr<asio::thread_pool> pool_;
  std::counting_semaphore<512> blocking_slots_{512};
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace verolune
