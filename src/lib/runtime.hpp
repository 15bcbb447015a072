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
#include <system_error>
#include <thread>
#include <vector>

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
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    // The thread holds its own share of the slots: it may still be ending
    // after its waiter has answered and the run time has gone.
    auto slots = slots_;
    slots->acquire();
    try {
      std::thread([slots, promise, job = std::move(job)]() mutable {
        try {
          promise->set_value(job());
        } catch (const std::exception& e) {
          promise->set_value(Err{std::string("blocking task failed: ") + e.what()});
        } catch (...) {
          promise->set_value(Err{"blocking task failed"});
        }
        slots->release();
      }).detach();
    } catch (const std::exception& e) {
      // No thread could be started: the slot is not kept.
      slots->release();
      return Err{std::string("blocking task failed: ") + e.what()};
    }
    WorkerWait waiting(*this);
    return future.get();
  }

  // Waits until every spawned task has ended (the stdio harness at the end
  // of its input).
  void wait_idle();

  // How many tasks are waiting for their blocking job right now.
  int tasks_waiting();

 private:
  // While a task waits for its blocking job, another thread serves the
  // queue in its place: a few long waits (a file iCloud has not sent yet)
  // must not hold up every other asynchronous command.
  class WorkerWait {
   public:
    explicit WorkerWait(Runtime& rt);
    ~WorkerWait();

   private:
    Runtime* rt_;
  };

  std::shared_ptr<asio::thread_pool> pool_;
  std::shared_ptr<std::counting_semaphore<512>> slots_ = std::make_shared<std::counting_semaphore<512>>(512);
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
  int waiting_ = 0;
  std::vector<std::thread> stand_ins_;
};

}  // namespace verolune
