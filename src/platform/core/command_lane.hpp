#pragma once
// One thread of its own for the host's commands the pages send: they run
// there one at a time, in the order they arrived, so that a page's write is
// seen by the read it sends after it, while the window's loop stays free to
// paint, move the window and hand the earlier answers to the page.
#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace verolune::platform {

class CommandLane {
 public:
  CommandLane();
  // What was posted still runs, then the thread ends.
  ~CommandLane();
  CommandLane(const CommandLane&) = delete;
  CommandLane& operator=(const CommandLane&) = delete;

  // Runs the job on the lane after every job posted before it.
  void post(std::function<void()> job);

  // Returns once every job posted before has run. Never from the lane.
  void drain();

 private:
  static void* loop(void* self);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  pthread_t thread_{};
};

}  // namespace verolune::platform
