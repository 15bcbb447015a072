// A batch of 10,000 upserts of a 30-column row sent as JSON through the
// dispatcher, against the same statements bound directly with SQLite's C
// API in one transaction. Prints them and the dispatcher's ratio to the
// one-compiled-statement reference (goal: at most 2), with one statement
// per row and with the rows grouped as the page's store sends them (as
// many rows per statement as SQLite's 32,766 parameters allow).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/dispatch.hpp"
#include "vault/database.hpp"

using namespace verolune;
namespace fs = std::filesystem;
using clk = std::chrono::steady_clock;

namespace {

constexpr int kRows = 10000;
constexpr int kCols = 30;

constexpr int kRowsPerStatement = 32766 / kCols;

std::string upsert_sql(int rows = 1) {
  std::string cols = "id", marks = "?", sets;
  for (int c = 1; c < kCols; ++c) {
    cols += ",c" + std::to_string(c);
    marks += ",?";
    sets += (c > 1 ? "," : "") + std::string("c") + std::to_string(c) + "=excluded.c" + std::to_string(c);
  }
  std::string values = "(" + marks + ")";
  for (int r = 1; r < rows; ++r) values += ",(" + marks + ")";
  return "INSERT INTO t (" + cols + ") VALUES " + values + " ON CONFLICT(id) DO UPDATE SET " + sets;
}

nlohmann::json row_params(int i) {
  nlohmann::json p = nlohmann::json::array();
  p.push_back("00000000-0000-4000-8000-" + std::to_string(100000000000 + i));
  for (int c = 1; c < kCols; ++c) {
    if (c % 3 == 0) p.push_back(i * c);
    else if (c % 3 == 1) p.push_back("texte de la colonne " + std::to_string(c));
    else p.push_back(c * 0.5);
  }
  return p;
}

void create_table(sqlite3* db) {
  std::string sql = "CREATE TABLE t (id TEXT PRIMARY KEY";
  for (int c = 1; c < kCols; ++c) sql += ",c" + std::to_string(c);
  sqlite3_exec(db, (sql + ")").c_str(), nullptr, nullptr, nullptr);
}

double through_dispatcher(const fs::path& dir, const std::string& args_text) {
  Host host(std::make_shared<RecordingAppHandle>());
  auto db = dir / "via.db";
  auto conn = open_vault_database(db);
  create_table(conn->get());
  (void)host.vault().with_state<Unit>([&](std::optional<ActiveVault>& v) -> Status {
    v = make_active_vault(dir, std::nullopt, std::move(*conn), db);
    return ok_status();
  });
  auto t0 = clk::now();
  Invocation inv;
  inv.name = "db_batch";
  inv.args = nlohmann::json::parse(args_text);  // the bridge hands the page's JSON over as text
  std::string reply;
  inv.respond = [&](bool ok, std::string text) { reply = ok ? text : "ERR " + text; };
  handle_invoke(host, std::move(inv));
  auto t1 = clk::now();
  if (reply != std::to_string(kRows)) std::fprintf(stderr, "unexpected reply: %s\n", reply.c_str());
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double direct(const fs::path& dir, bool reuse_statement) {
  auto conn = open_vault_database(dir / (reuse_statement ? "cached.db" : "direct.db"));
  sqlite3* db = conn->get();
  create_table(db);
  std::string sql = upsert_sql();
  std::vector<nlohmann::json> rows;
  for (int i = 0; i < kRows; ++i) rows.push_back(row_params(i));
  auto t0 = clk::now();
  sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  for (int i = 0; i < kRows; ++i) {
    if (!st) sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
    const auto& p = rows[static_cast<std::size_t>(i)];
    for (int c = 0; c < kCols; ++c) {
      const auto& v = p[static_cast<std::size_t>(c)];
      if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        sqlite3_bind_text(st, c + 1, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
      } else if (v.is_number_float()) {
        sqlite3_bind_double(st, c + 1, v.get<double>());
      } else {
        sqlite3_bind_int64(st, c + 1, v.get<std::int64_t>());
      }
    }
    sqlite3_step(st);
    if (reuse_statement) {
      sqlite3_reset(st);
    } else {
      sqlite3_finalize(st);
      st = nullptr;
    }
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  auto t1 = clk::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

int main() {
  std::string tmpl = (fs::temp_directory_path() / "verolune-bench-XXXXXX").string();
  fs::path dir = mkdtemp(tmpl.data());
  nlohmann::json stmts = nlohmann::json::array();
  std::string sql = upsert_sql();
  for (int i = 0; i < kRows; ++i) stmts.push_back({{"sql", sql}, {"params", row_params(i)}});
  std::string args_text = nlohmann::json{{"stmts", stmts}}.dump();
  nlohmann::json grouped = nlohmann::json::array();
  for (int i = 0; i < kRows; i += kRowsPerStatement) {
    int n = std::min(kRowsPerStatement, kRows - i);
    nlohmann::json params = nlohmann::json::array();
    for (int r = i; r < i + n; ++r)
      for (auto& v : row_params(r)) params.push_back(std::move(v));
    grouped.push_back({{"sql", upsert_sql(n)}, {"params", std::move(params)}});
  }
  std::string grouped_text = nlohmann::json{{"stmts", grouped}}.dump();

  double best_via = 1e18, best_direct = 1e18, best_cached = 1e18, best_parse = 1e18, best_grouped = 1e18;
  for (int run = 0; run < 3; ++run) {
    auto p0 = clk::now();
    auto parsed = nlohmann::json::parse(args_text);
    best_parse = std::min(best_parse, std::chrono::duration<double, std::milli>(clk::now() - p0).count());
    fs::path d = dir / std::to_string(run);
    fs::create_directories(d);
    best_via = std::min(best_via, through_dispatcher(d, args_text));
    fs::path g = d / "grouped";
    fs::create_directories(g);
    best_grouped = std::min(best_grouped, through_dispatcher(g, grouped_text));
    best_direct = std::min(best_direct, direct(d, false));
    best_cached = std::min(best_cached, direct(d, true));
  }
  std::printf("db_batch, %d upserts of a %d-column row (%.1f MiB of JSON), best of 3:\n", kRows, kCols,
              static_cast<double>(args_text.size()) / (1024 * 1024));
  std::printf("  through handle_invoke (JSON parse + decode + bind): %8.1f ms\n", best_via);
  std::printf("    of which parsing the JSON text alone:            %8.1f ms\n", best_parse);
  std::printf("  SQLite C API, statement compiled per row:           %8.1f ms\n", best_direct);
  std::printf("  SQLite C API, one compiled statement (reference):   %8.1f ms\n", best_cached);
  std::printf("  ratio dispatcher / one compiled statement: %.2f (goal <= 2.00)\n", best_via / best_cached);
  std::printf("  rows grouped, %zu statements (%.1f MiB of JSON), through handle_invoke: %8.1f ms\n", grouped.size(),
              static_cast<double>(grouped_text.size()) / (1024 * 1024), best_grouped);
  std::printf("  ratio grouped dispatcher / one compiled statement: %.2f (goal <= 2.00)\n", best_grouped / best_cached);
  fs::remove_all(dir);
  return 0;
}
