// The asynchronous run time: tasks, blocking jobs, and what a long wait
// does to the other tasks.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "host_fixture.hpp"
#include "lib/runtime.hpp"

namespace verolune::test {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(Runtime, BlockingJobAnswersItsResultOrItsFault) {
  Runtime rt;
  EXPECT_EQ(*rt.blocking<int>([]() -> Result<int> { return 7; }), 7);
  auto failed = rt.blocking<int>([]() -> Result<int> { throw std::runtime_error("boum"); });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "blocking task failed: boum");
}

TEST(Runtime, CanBeDroppedAsSoonAsItsTasksHaveAnswered) {
  // The blocking thread may still be ending when its waiter has answered
  // and the run time is dropped; the sanitizer builds catch a thread that
  // then touches the run time.
  for (int i = 0; i < 50; ++i) {
    auto rt = std::make_unique<Runtime>();
    Runtime* r = rt.get();
    std::atomic<int> got{0};
    for (int k = 0; k < 4; ++k)
      r->spawn([r, &got] { got += *r->blocking<int>([]() -> Result<int> { return 1; }); });
    rt.reset();
    EXPECT_EQ(got.load(), 4);
  }
}

class RuntimeWaits : public VaultTest {};

TEST_F(RuntimeWaits, LongWaitsDoNotHoldUpTheOtherAsynchronousCommands) {
  // More waits for files that never come than there are workers.
  const int waits = static_cast<int>(std::max(2u, std::thread::hardware_concurrency())) + 1;
  std::vector<std::future<Answer>> pending;
  for (int i = 0; i < waits; ++i)
    pending.push_back(std::async(std::launch::async, [this, i] {
      return call("icloud_attendre", {{"rel", "Cours/absent-" + std::to_string(i) + ".pdf"}, {"secondes", 8}});
    }));
  // Every worker's task is in its wait before the next command comes.
  auto deadline = steady_clock::now() + 60s;
  while (host.runtime().tasks_waiting() < waits && steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(host.runtime().tasks_waiting(), waits);
  Answer a = call("journal_empreinte");
  EXPECT_TRUE(a.ok) << a.error();
  // Answered while every wait still goes on.
  for (auto& f : pending) EXPECT_EQ(f.wait_for(0s), std::future_status::timeout);
  for (auto& f : pending) {
    Answer w = f.get();
    ASSERT_TRUE(w.ok) << w.error();
    EXPECT_EQ(w.value, false);
  }
}

}  // namespace
}  // namespace verolune::test
