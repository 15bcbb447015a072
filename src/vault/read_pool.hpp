#pragma once
// Reads of the vault database run beside each other. A window's load sends
// a hundred large queries one after another; one connection builds their
// answers one at a time while the other cores wait. Here a plain read runs
// on a connection of its own, on one of a few threads, and its answer is
// handed over in the order the reads were posted.
//
// The caller keeps the order of everything else: before it runs any other
// command it waits until the reads posted so far are answered, so that a
// read never sees a write sent after it, nor misses one sent before.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connection.hpp"
#include "result.hpp"
#include "vault_state.hpp"

namespace verolune {

class ReadPool {
 public:
  using Done = std::function<void(Result<std::string>)>;

  // No threads: every read stays with the caller. `settle_thread`, when
  // given, runs on each thread of the pool at settle(), with nothing posted
  // (to give back what the thread's own heap keeps).
  ReadPool(Vault& vault, std::size_t threads, std::function<void()> settle_thread = {});
  // The reads posted are still answered, then the threads end.
  ~ReadPool();
  ReadPool(const ReadPool&) = delete;
  ReadPool& operator=(const ReadPool&) = delete;

  // Takes the read (the `db_query` command's SQL and parameters) when it can
  // run on a connection of its own with the answer it would get on the
  // vault's: a statement that only reads the vault's own tables, while no
  // transaction is open on the vault's connection. `done` is then called
  // once, from one of the threads, after the reads posted before it. Answers
  // false, and does nothing, for everything else (the vault closed, SQL that
  // does not compile, a write, a pragma, a temporary table…): the caller
  // runs it as before, and that gives its answer or its error.
  bool post(const std::string& sql, const nlohmann::json& params, Done done);

  // Returns once every read posted so far has been answered, and closes
  // the connections: what comes next may close or move the vault, whose own
  // connection must then be the file's only one (closing alone, it folds
  // its log back in and removes its companion files) and leave no file open
  // behind it.
  void end_run();

  // Whether a read posted has not been answered yet.
  bool busy();

  // end_run(), then settles each thread. Returns when done.
  void settle();

  // The number of threads a machine with `cores` cores gets.
  static std::size_t threads_for(unsigned cores);

 private:
  struct Target {
    std::filesystem::path db;
    std::optional<FileIdentity> identity;
  };
  struct Job {
    std::uint64_t ticket = 0;
    std::string sql;
    nlohmann::json params;
    Target target;
    Done done;
  };
  struct Spare {
    Connection connection;
    Target target;
  };

  std::optional<Target> readable_alone(const std::string& sql);
  // Every read posted has been answered (under the lock).
  bool answered() const;
  void loop();
  Result<std::string> run(Job& job);
  void finished(std::uint64_t ticket, Result<std::string> answer, Done done);

  Vault& vault_;
  const std::size_t wanted_;
  std::function<void()> settle_thread_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  std::vector<Spare> spare_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t next_answer_ = 0;
  std::map<std::uint64_t, std::pair<Result<std::string>, Done>> ready_;
  bool answering_ = false;
  bool stopping_ = false;
  // settle() asks each thread to settle by raising the round; the threads
  // not yet settled in this round are counted down.
  std::uint64_t settle_round_ = 0;
  std::size_t unsettled_ = 0;
  std::condition_variable settled_;
};

}  // namespace verolune
