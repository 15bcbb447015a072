#include "read_pool.hpp"

#include <pthread.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "database.hpp"

namespace verolune {

namespace {

// What the statement does, as SQLite's authorizer names it while compiling:
// only reading the tables and views of the main database, with functions
// whose answer does not depend on the connection that runs them.
struct Watch {
  bool plain = true;
  // Tables read without their database named (a count of all rows is).
  std::vector<std::string> unnamed;
};

int watch_plain_read(void* self, int action, const char* table, const char* name, const char* db, const char*) {
  auto& w = *static_cast<Watch*>(self);
  switch (action) {
    case SQLITE_SELECT:
      break;
    case SQLITE_READ:
      // A temporary table or view is the vault connection's own.
      if (!db) w.unnamed.emplace_back(table ? table : "");
      else if (std::strcmp(db, "main") != 0) w.plain = false;
      break;
    case SQLITE_FUNCTION:
      for (const char* own : {"changes", "total_changes", "last_insert_rowid"})
        if (name && sqlite3_stricmp(name, own) == 0) w.plain = false;
      break;
    default:
      w.plain = false;
  }
  return SQLITE_OK;
}

// Whether the statement the watch saw compiled reads the main database only.
bool reads_main_only(sqlite3* db, const Watch& w) {
  if (!w.plain) return false;
  if (w.unnamed.empty()) return true;
  // A table named without its database may be another database's: none may
  // be attached, nor a temporary table bear that name.
  if (sqlite3_db_name(db, 2) != nullptr) return false;
  return std::none_of(w.unnamed.begin(), w.unnamed.end(), [db](const std::string& t) {
    return sqlite3_table_column_metadata(db, "temp", t.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) ==
           SQLITE_OK;
  });
}

// Read-only: a reader never changes the database's settings (its journal
// mode included) nor creates a file beside it.
Result<Connection> open_reader(const std::filesystem::path& db) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection conn(raw);
  if (rc != SQLITE_OK) return Err{raw ? sqlite3_errmsg(raw) : "out of memory"};
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 5000);
  return conn;
}

}  // namespace

ReadPool::ReadPool(Vault& vault, std::size_t threads, std::function<void()> settle_thread)
    : vault_(vault), wanted_(threads), settle_thread_(std::move(settle_thread)) {}

ReadPool::~ReadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  settled_.notify_all();
  for (auto& t : threads_) t.join();
}

std::size_t ReadPool::threads_for(unsigned cores) {
  // One core stays for the window and one for the page that takes the answers in.
  if (cores <= 2) return 0;
  return std::min<std::size_t>(cores - 2, 3);
}

std::optional<ReadPool::Target> ReadPool::readable_alone(const std::string& sql) {
  auto target = vault_.with_open<Target>(false, [&](ActiveVault& v) -> Result<Target> {
    sqlite3* db = v.connection.get();
    // Rows written inside an open transaction are seen by this connection only.
    if (!db || !sqlite3_get_autocommit(db)) return Err{""};
    // Another connection opens the file by its name: it must be the one this
    // connection has open.
    if (!v.db_identity || file_identity(v.db_path) != v.db_identity) return Err{""};
    Watch watch;
    sqlite3_set_authorizer(db, watch_plain_read, &watch);
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st, nullptr);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    const bool alone = rc == SQLITE_OK && st && sqlite3_stmt_readonly(st) && reads_main_only(db, watch);
    sqlite3_finalize(st);
    if (!alone) return Err{""};
    return Target{v.db_path, v.db_identity};
  });
  if (!target) return std::nullopt;
  return std::move(*target);
}

bool ReadPool::post(const std::string& sql, const nlohmann::json& params, Done done) {
  if (wanted_ == 0) return false;
  auto target = readable_alone(sql);
  if (!target) return false;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    if (threads_.empty()) {
      for (std::size_t i = 0; i < wanted_; ++i) {
        threads_.emplace_back([this] { loop(); });
        pthread_setname_np(threads_.back().native_handle(), "lectures");
      }
    }
    jobs_.push_back(Job{next_ticket_++, sql, params, std::move(*target), std::move(done)});
  }
  wake_.notify_one();
  return true;
}

bool ReadPool::answered() const { return next_answer_ == next_ticket_ && !answering_; }

void ReadPool::end_run() {
  std::vector<Spare> closing;
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return answered(); });
    closing.swap(spare_);
  }
}

bool ReadPool::busy() {
  std::lock_guard lock(mutex_);
  return !answered();
}

void ReadPool::settle() {
  end_run();
  std::unique_lock lock(mutex_);
  if (threads_.empty() || !settle_thread_ || stopping_) return;
  ++settle_round_;
  unsettled_ = threads_.size();
  wake_.notify_all();
  settled_.wait(lock, [&] { return unsettled_ == 0 || stopping_; });
}

void ReadPool::loop() {
  std::uint64_t round = 0;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty() || round != settle_round_; });
      if (jobs_.empty() && round != settle_round_ && !stopping_) {
        round = settle_round_;
        lock.unlock();
        try {
          settle_thread_();
        } catch (...) {
        }
        lock.lock();
        --unsettled_;
        settled_.notify_all();
        continue;
      }
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Result<std::string> answer = Err{""};
    try {
      answer = run(job);
    } catch (const std::exception& e) {
      answer = Err{std::string("erreur interne : ") + e.what()};
    } catch (...) {
      answer = Err{"erreur interne : exception inconnue"};
    }
    finished(job.ticket, std::move(answer), std::move(job.done));
  }
}

Result<std::string> ReadPool::run(Job& job) {
  std::optional<Spare> mine;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(spare_.begin(), spare_.end(), [&](const Spare& s) {
      return s.target.db == job.target.db && s.target.identity == job.target.identity;
    });
    if (it != spare_.end()) {
      mine = std::move(*it);
      spare_.erase(it);
    }
  }
  if (!mine) {
    auto opened = open_reader(job.target.db);
    // A file that is no longer the vault's (moved or replaced since the read
    // was posted) is not read: the vault's own connection answers.
    if (!opened || file_identity(job.target.db) != job.target.identity) {
      return db_query(vault_, job.sql, job.params);
    }
    mine = Spare{std::move(*opened), job.target};
  }
  auto answer = run_query(mine->connection.get(), job.sql, job.params);
  {
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(*mine));
  }
  return answer;
}

void ReadPool::finished(std::uint64_t ticket, Result<std::string> answer, Done done) {
  std::unique_lock lock(mutex_);
  ready_.emplace(ticket, std::make_pair(std::move(answer), std::move(done)));
  // One thread at a time hands the answers over, each in its turn.
  if (answering_) return;
  answering_ = true;
  for (auto it = ready_.find(next_answer_); it != ready_.end(); it = ready_.find(next_answer_)) {
    auto [result, callback] = std::move(it->second);
    ready_.erase(it);
    lock.unlock();
    try {
      callback(std::move(result));
    } catch (...) {
    }
    lock.lock();
    ++next_answer_;
  }
  answering_ = false;
  idle_.notify_all();
}

}  // namespace verolune
