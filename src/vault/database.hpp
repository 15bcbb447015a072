#pragma once
// The host's whole use of SQLite: the vault connection, the statement,
// query and batch commands, read-only queries of other files, the copy of
// the database, and zstd decoding for the front end.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "connection.hpp"
#include "result.hpp"
#include "statement_block.hpp"
#include "vault_state.hpp"

namespace verolune {

using json = nlohmann::json;

// The text and the parameters are those of the command's parsed arguments,
// which outlive the command's body: a batch of thousands of rows never
// copies them.
const json& no_params();

struct Stmt {
  std::string_view sql;
  const json* params = &no_params();
  // Set instead of `params` when the request reader left the values in a
  // statement block.
  BoundRow bound;
};

// A bound value: NULL, INTEGER, REAL or TEXT (a parameter is never a BLOB).
struct SqlParam {
  enum Kind { Null, Integer, Real, Text } kind = Null;
  std::int64_t i = 0;
  double d = 0;
  std::string text;
};

// A JSON value as compact text, object members in byte order of their keys,
// however deep it is nested.
std::string compact_json_text(const json& value);
std::vector<SqlParam> json_params_to_sql(const json& params);
// Writes one column of the current row as JSON text.
void sql_value_to_json(sqlite3_stmt* st, int col, std::string& out);
std::vector<std::string> column_names(sqlite3_stmt* st);
// JSON text of a string, with invalid UTF-8 already replaced.
void append_json_string(std::string& out, std::string_view utf8);
// JSON text of a REAL value: std::to_chars's shortest form, null when not finite.
void append_json_number(std::string& out, double d);

Result<Connection> open_vault_database(const std::filesystem::path& file);
// "VACUUM INTO ?1": SQLite refuses a destination that exists and is not empty.
Status copy_database_to(Connection& conn, const std::string& dest);

// What one query of another file (an Anki collection being imported: a
// file from outside) may cost before it is stopped, so that neither the
// command lane nor the host's memory is at the mercy of what the file holds.
inline constexpr std::chrono::seconds kQueryFileTimeLimit{10};
inline constexpr std::uint64_t kQueryFileRowLimit = 3'000'000;
inline constexpr std::size_t kQueryFileReplyLimit = std::size_t{256} << 20;
// The largest text, blob or row SQLite makes or reads there.
inline constexpr int kQueryFileValueLimit = 32 << 20;

struct QueryFileLimits {
  std::chrono::steady_clock::duration time = kQueryFileTimeLimit;
  std::uint64_t rows = kQueryFileRowLimit;
  std::size_t reply_bytes = kQueryFileReplyLimit;
  int value_bytes = kQueryFileValueLimit;
};

// The answers of a query stopped at a limit, and of a file refused for its
// schema (a view or trigger can make any table's name run without end).
std::string query_time_limit_text(const QueryFileLimits& limits);
std::string query_row_limit_text(const QueryFileLimits& limits);
std::string query_size_limit_text(const QueryFileLimits& limits);
std::string query_file_schema_text(const std::string& name);

// A running query's limits: the reply's rows and bytes; the time is the
// connection's progress handler's.
struct QueryBounds {
  QueryFileLimits limits;
  std::chrono::steady_clock::time_point deadline;
};

// Statement and query on a connection, the rules every command shares.
Result<std::uint64_t> execute_statement(sqlite3* db, const std::string& sql, const json& params);
Result<std::string> run_query(sqlite3* db, const std::string& sql, const json& params,
                              const QueryBounds* bounds = nullptr);

Result<std::uint64_t> db_exec(Vault& vault, const std::string& sql, const json& params);
Result<std::string> db_query(Vault& vault, const std::string& sql, const json& params);
Result<std::uint64_t> db_batch(Vault& vault, const std::vector<Stmt>& stmts);
Result<std::string> sqlite_query_file(Vault& vault, const std::string& rel, const std::string& sql,
                                      const json& params, const QueryFileLimits& limits = {});
Result<std::vector<std::uint8_t>> zstd_decode(std::span<const std::uint8_t> bytes);

}  // namespace verolune
