#pragma once
#include <sqlite3.h>

#include <utility>

namespace verolune {

// Owns one SQLite connection; closing happens when the owner is dropped
// (or explicitly, when a caller must know whether the database let go).
class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}
  Connection(Connection&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}
  Connection& operator=(Connection&& o) noexcept {
    if (this != &o) {
      reset();
      db_ = std::exchange(o.db_, nullptr);
    }
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { reset(); }

  sqlite3* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }

  // sqlite3_close refuses (SQLITE_BUSY) while statements are still open,
  // and then the connection stays usable.
  int try_close() {
    if (!db_) return SQLITE_OK;
    int rc = sqlite3_close(db_);
    if (rc == SQLITE_OK) db_ = nullptr;
    return rc;
  }

 private:
  void reset() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  sqlite3* db_ = nullptr;
};

}  // namespace verolune
