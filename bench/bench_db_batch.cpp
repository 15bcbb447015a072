// A batch of 10,000 upserts of a 30-column row sent as JSON through the
// dispatcher, against the same statements bound directly with SQLite's C
// API in one transaction. Prints them and the dispatcher's ratio to the
// one-compiled-statement reference (goal: at most 2), with one statement
// per row and with the rows grouped as the page's store sends them (as
// many rows per statement as SQLite's 32,766 parameters allow). Each figure
// is the best of five runs, in wall time and in this thread's processor time.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <future>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/dispatch.hpp"
#include "lib/request_text.hpp"
#include "vault/database.hpp"

using namespace verolune;
namespace fs = std::filesystem;
using clk = std::chrono::steady_clock;

namespace {

// Wall time and this thread's processor time, in milliseconds. On a shared
// machine the wall clock swings with the load; the processor time far less.
struct Times {
  double wall = 0;
  double cpu = 0;
};

// The clock counts only the calling thread, so work handed to another thread shows in wall time
// alone. Seconds and nanoseconds are joined as milliseconds: 2 s and 500,000,000 ns give 2500.
double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Starts when it is constructed, through the member initializers. elapsed() stops nothing and must
// be called on the constructing thread, since each thread has its own processor clock.
struct Stopwatch {
  clk::time_point wall = clk::now();
  double cpu = thread_cpu_ms();
  Times elapsed() const {
    return {std::chrono::duration<double, std::milli>(clk::now() - wall).count(), thread_cpu_ms() - cpu};
  }
};

// The two minima are taken independently, so the kept wall and processor times may come from
// different runs.
void keep_best(Times& best, const Times& t) {
  best.wall = std::min(best.wall, t.wall);
  best.cpu = std::min(best.cpu, t.cpu);
}

constexpr int kRows = 10000;
constexpr int kCols = 30;

// The division rounds down: 32766 / 30 is 1092 rows, or 32,760 parameters. 10,000 rows then make
// nine full statements and a last one of 172 rows.
constexpr int kRowsPerStatement = 32766 / kCols;
constexpr int kRuns = 5;

// The id is left out of the SET list because it is the conflict key. With three columns and two
// rows the text would read INSERT INTO t (id,c1,c2) VALUES (?,?,?),(?,?,?) ON CONFLICT(id) DO
// UPDATE SET c1=excluded.c1,c2=excluded.c2.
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

// Values come in the column order of upsert_sql, id first, because they are bound by position.
nlohmann::json row_params(int i) {
  nlohmann::json p = nlohmann::json::array();
  // Adding i to a twelve-digit base keeps the last group at twelve digits, so the ids are distinct
  // and of equal length: row 7 ends in 100000000007.
  p.push_back("00000000-0000-4000-8000-" + std::to_string(100000000000 + i));
  for (int c = 1; c < kCols; ++c) {
    // Cycles through integer, text and floating-point values so that each binding path is
    // exercised. The largest integer, 9999 * 27 = 269,973, fits an int.
    if (c % 3 == 0) p.push_back(i * c);
    else if (c % 3 == 1) p.push_back("texte de la colonne " + std::to_string(c));
    else p.push_back(c * 0.5);
  }
  return p;
}

// The c columns have no declared type, so SQLite keeps each bound value in the storage class it
// arrives with. The statement has no IF NOT EXISTS, so the database must not hold the table yet.
void create_table(sqlite3* db) {
  std::string sql = "CREATE TABLE t (id TEXT PRIMARY KEY";
  for (int c = 1; c < kCols; ++c) sql += ",c" + std::to_string(c);
  sqlite3_exec(db, (sql + ")").c_str(), nullptr, nullptr, nullptr);
}

// Needs a directory without a via.db from an earlier call. Opening the database and creating the
// table happen before the watch starts; the time covers reading the text, dispatching and the
// reply.
Times through_dispatcher(const fs::path& dir, const std::string& request_text) {
  Host host(std::make_shared<RecordingAppHandle>());
  auto db = dir / "via.db";
  auto conn = open_vault_database(db);
  create_table(conn->get());
  (void)host.vault().with_state<Unit>([&](std::optional<ActiveVault>& v) -> Status {
    // The connection changes owner here, which is why the table is created beforehand. The command
    // then finds its database through the host's active vault.
    v = make_active_vault(dir, std::nullopt, std::move(*conn), db);
    return ok_status();
  });
  Stopwatch watch;
  // The request is read as the transports read the page's text.
  auto request = read_request_json(request_text, request_text.capacity() - request_text.size());
  Invocation inv;
  inv.name = "db_batch";
  // Moved, so that the measurement doesn't include a copy of the whole statement tree.
  inv.args = std::move((*request)["args"]);
  std::string reply;
  // The lambda holds reply by reference and the text is checked right after handle_invoke, so the
  // command has to answer before that call returns. The prefix keeps an error from matching the
  // expected count.
  inv.respond = [&](bool ok, std::string text) { reply = ok ? text : "ERR " + text; };
  handle_invoke(host, std::move(inv));
  Times t = watch.elapsed();
  // Both request shapes must report 10000: the count is of rows, even when only ten statements
  // were sent.
  if (reply != std::to_string(kRows)) std::fprintf(stderr, "unexpected reply: %s\n", reply.c_str());
  return t;
}

// The reference without the dispatcher, either compiling the statement for each row or once for
// the whole batch. Each mode has its own file, so both can share a directory. Rows are built
// before the watch starts, which keeps their construction out of the figure.
Times direct(const fs::path& dir, bool reuse_statement) {
  auto conn = open_vault_database(dir / (reuse_statement ? "cached.db" : "direct.db"));
  sqlite3* db = conn->get();
  create_table(db);
  std::string sql = upsert_sql();
  std::vector<nlohmann::json> rows;
  for (int i = 0; i < kRows; ++i) rows.push_back(row_params(i));
  Stopwatch watch;
  // One transaction around the loop means one commit for the batch instead of one per row.
  sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  for (int i = 0; i < kRows; ++i) {
    // The pointer is null on the first row and again after each finalize below. With
    // reuse_statement it stays set, so compilation happens once.
    if (!st) sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
    const auto& p = rows[static_cast<std::size_t>(i)];
    for (int c = 0; c < kCols; ++c) {
      const auto& v = p[static_cast<std::size_t>(c)];
      if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        // SQLITE_STATIC makes SQLite read the string in place without copying it. That holds
        // because rows outlives the statement and isn't modified during the loop. Parameters are
        // numbered from 1, hence c + 1.
        sqlite3_bind_text(st, c + 1, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
      } else if (v.is_number_float()) {
        sqlite3_bind_double(st, c + 1, v.get<double>());
      } else {
        sqlite3_bind_int64(st, c + 1, v.get<std::int64_t>());
      }
    }
    sqlite3_step(st);
    if (reuse_statement) {
      // A statement must be reset before it can run with new values. Reset keeps the old bindings,
      // but all 30 are overwritten on the next row.
      sqlite3_reset(st);
    } else {
      sqlite3_finalize(st);
      st = nullptr;
    }
  }
  // Frees the reused statement; in the other mode the pointer is already null and the call does
  // nothing.
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return watch.elapsed();
}

}  // namespace

int main() {
  std::string tmpl = (fs::temp_directory_path() / "verolune-bench-XXXXXX").string();
  // mkdtemp replaces the trailing X characters in place, so it needs a writable buffer.
  fs::path dir = mkdtemp(tmpl.data());
  nlohmann::json stmts = nlohmann::json::array();
  std::string sql = upsert_sql();
  for (int i = 0; i < kRows; ++i) stmts.push_back({{"sql", sql}, {"params", row_params(i)}});
  // A call as the page sends it: {"cmd", "args"}.
  auto request = [](nlohmann::json stmts) {
    return nlohmann::json{{"cmd", "db_batch"}, {"args", {{"stmts", std::move(stmts)}}}}.dump();
  };
  std::string per_row_text = request(stmts);
  nlohmann::json grouped = nlohmann::json::array();
  for (int i = 0; i < kRows; i += kRowsPerStatement) {
    int n = std::min(kRowsPerStatement, kRows - i);
    nlohmann::json params = nlohmann::json::array();
    // Parameters of the group's rows are flattened into one array, row after row, matching the
    // order of the placeholders.
    for (int r = i; r < i + n; ++r)
      for (auto& v : row_params(r)) params.push_back(std::move(v));
    grouped.push_back({{"sql", upsert_sql(n)}, {"params", std::move(params)}});
  }
  std::string grouped_text = request(grouped);

  // Larger than any real timing, so the first run replaces both values.
  const Times none{1e18, 1e18};
  Times best_via = none, best_direct = none, best_cached = none, best_parse = none, best_grouped = none;
  for (int run = 0; run < kRuns; ++run) {
    Stopwatch watch;
    auto parsed = read_request_json(per_row_text, per_row_text.capacity() - per_row_text.size());
    keep_best(best_parse, watch.elapsed());
    // Each run gets fresh directories because the table must not exist yet. The grouped batch
    // needs its own, as both dispatcher calls name their file via.db.
    fs::path d = dir / std::to_string(run);
    fs::create_directories(d);
    keep_best(best_via, through_dispatcher(d, per_row_text));
    fs::path g = d / "grouped";
    fs::create_directories(g);
    keep_best(best_grouped, through_dispatcher(g, grouped_text));
    keep_best(best_direct, direct(d, false));
    keep_best(best_cached, direct(d, true));
  }
  std::printf("db_batch, %d upserts of a %d-column row (%.1f MiB of JSON), best of %d, wall / processor time:\n", kRows,
              kCols, static_cast<double>(per_row_text.size()) / (1024 * 1024), kRuns);
  auto line = [](const char* what, const Times& t) { std::printf("  %-53s %8.1f ms / %8.1f ms\n", what, t.wall, t.cpu); };
  line("through handle_invoke (request read + decode + bind):", best_via);
  line("  of which reading the request text alone:", best_parse);
  line("SQLite C API, statement compiled per row:", best_direct);
  line("SQLite C API, one compiled statement (reference):", best_cached);
  // Divides the best figures of all runs rather than averaging ratios per run: 120 ms against 80
  // ms prints 1.50.
  std::printf("  ratio dispatcher / one compiled statement: %.2f wall, %.2f processor (goal <= 2.00)\n",
              best_via.wall / best_cached.wall, best_via.cpu / best_cached.cpu);
  std::printf("  rows grouped, %zu statements (%.1f MiB of JSON):\n", grouped.size(),
              static_cast<double>(grouped_text.size()) / (1024 * 1024));
  line("through handle_invoke:", best_grouped);
  std::printf("  ratio grouped dispatcher / one compiled statement: %.2f wall, %.2f processor (goal <= 2.00)\n",
              best_grouped.wall / best_cached.wall, best_grouped.cpu / best_cached.cpu);
  fs::remove_all(dir);
  return 0;
}
