#include "database.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "compression.hpp"
#include "errors.hpp"
#include "file_io.hpp"
#include "paths.hpp"

namespace verolune {

namespace {

constexpr int kVaultOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr const char* kPragmas = "PRAGMA journal_mode=WAL;PRAGMA synchronous=NORMAL;PRAGMA foreign_keys=OFF;";

std::string errmsg(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

struct StmtGuard {
  sqlite3_stmt* st = nullptr;
  ~StmtGuard() { sqlite3_finalize(st); }
};

// Compiles the first statement of the text; the rest is ignored.
Result<sqlite3_stmt*> prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = errmsg(db);
    int off = sqlite3_error_offset(db);
    sqlite3_finalize(st);
    if (off >= 0) return Err{msg + " in " + cut_echo(sql) + " at offset " + std::to_string(off)};
    return Err{msg};
  }
  return st;
}

Err wrong_parameter_count(std::size_t given, int expected) {
  std::size_t shown = std::min<std::size_t>(given, static_cast<std::size_t>(expected) + 1);
  return Err{"Wrong number of parameters passed to query. Got " + std::to_string(shown) + ", needed " +
             std::to_string(expected)};
}

// Binds the values straight from the parsed arguments: a text is bound where
// it lies (the caller keeps `params` alive until the statement is reset);
// only arrays and objects, stored as their compact JSON text, are written
// out, into `owned`. The values are those json_params_to_sql gives.
Status bind_params(sqlite3* db, sqlite3_stmt* st, const json& params, std::vector<std::string>& owned) {
  std::size_t given = params.is_array() ? params.size() : 0;
  int expected = st ? sqlite3_bind_parameter_count(st) : 0;
  if (given != static_cast<std::size_t>(expected)) return wrong_parameter_count(given, expected);
  owned.clear();
  // Never reallocated below: bound texts stay where they are. Most rows hold
  // no list or object, and then nothing is reserved at all.
  std::size_t written_out = 0;
  for (int i = 0; i < expected; ++i)
    if (const auto& v = params[static_cast<std::size_t>(i)]; !v.is_null() && !v.is_boolean() && !v.is_number() && !v.is_string())
      ++written_out;
  if (written_out > 0) owned.reserve(written_out);
  for (int i = 0; i < expected; ++i) {
    const json& v = params[static_cast<std::size_t>(i)];
    int rc = SQLITE_OK;
    switch (v.type()) {
      case json::value_t::null: rc = sqlite3_bind_null(st, i + 1); break;
      case json::value_t::boolean: rc = sqlite3_bind_int64(st, i + 1, v.get<bool>() ? 1 : 0); break;
      case json::value_t::number_integer: rc = sqlite3_bind_int64(st, i + 1, v.get<std::int64_t>()); break;
      case json::value_t::number_unsigned: {
        auto u = v.get<std::uint64_t>();
        rc = u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? sqlite3_bind_int64(st, i + 1, static_cast<std::int64_t>(u))
                 : sqlite3_bind_double(st, i + 1, static_cast<double>(u));
        break;
      }
      case json::value_t::number_float: rc = sqlite3_bind_double(st, i + 1, v.get<double>()); break;
      case json::value_t::string: {
        const auto& t = v.get_ref<const std::string&>();
        rc = sqlite3_bind_text64(st, i + 1, t.data(), t.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
      }
      default: {
        const auto& t = owned.emplace_back(compact_json_text(v));
        rc = sqlite3_bind_text64(st, i + 1, t.data(), t.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
      }
    }
    if (rc != SQLITE_OK) return Err{errmsg(db)};
  }
  return ok_status();
}

// The same binding from values already read into a statement block.
Status bind_bound(sqlite3* db, sqlite3_stmt* st, const BoundRow& row) {
  int expected = st ? sqlite3_bind_parameter_count(st) : 0;
  if (row.count != static_cast<std::uint32_t>(expected)) return wrong_parameter_count(row.count, expected);
  const std::uint8_t* p = row.at;
  for (int i = 1; i <= expected; ++i) {
    BoundValue v = read_bound_value(p);
    int rc = SQLITE_OK;
    switch (v.kind) {
      case BoundKind::Null: rc = sqlite3_bind_null(st, i); break;
      case BoundKind::Integer: rc = sqlite3_bind_int64(st, i, v.i); break;
      case BoundKind::Real: rc = sqlite3_bind_double(st, i, v.d); break;
      case BoundKind::Text:
        rc = sqlite3_bind_text64(st, i, v.text.data(), v.text.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
    }
    if (rc != SQLITE_OK) return Err{errmsg(db)};
  }
  return ok_status();
}

// True when the text is ASCII holding no character JSON escapes: it can be
// copied as it is. Eight bytes are checked at a time (whole tables of ids
// and times go through here when a window loads).
bool plain_json_ascii(std::string_view s) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  // Some byte of v is zero; some byte of v (all below 0x80) is below n.
  auto has_zero = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
  auto has_below = [](std::uint64_t v, std::uint64_t n) { return ((v - ones * n) & ~v & highs) != 0; };
  const char* p = s.data();
  std::size_t n = s.size(), i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if ((w & highs) || has_below(w, 0x20) || has_zero(w ^ (ones * '"')) || has_zero(w ^ (ones * '\\'))) return false;
  }
  for (; i < n; ++i) {
    auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x80 || c < 0x20 || c == '"' || c == '\\') return false;
  }
  return true;
}

// std::to_chars's shortest round-trip form of a value of 0.1 to 99999.99...
// with at most nine decimals, written without it: the decimal with the
// fewest decimals that reads back as the value. In that range the fixed
// form is always the shortest, and at most one decimal of nine places or
// fewer reads back as a given double, so the text is to_chars's own. False
// when the value is outside these cases.
// Writes at `e`, which has room for 32 bytes; the end of what was written,
// or nullptr when the value is outside these cases.
char* write_short_decimal(char* e, double d) {
  static constexpr double p10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  static constexpr std::uint64_t i10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  double a = std::fabs(d);
  if (!(a >= 0.1 && a < 1e5)) return nullptr;
  for (int k = 0; k <= 9; ++k) {
    // The wanted decimal, when it exists, is one of the three integers
    // nearest a × 10^k; dividing an integer below 2^53 by an exact power of
    // ten rounds correctly, as reading its text would.
    double m0 = std::nearbyint(a * p10[k]);
    for (double m : {m0, m0 - 1, m0 + 1}) {
      if (m / p10[k] != a) continue;
      auto v = static_cast<std::uint64_t>(m);
      if (std::signbit(d)) *e++ = '-';
      e = std::to_chars(e, e + 24, v / i10[k]).ptr;
      if (k > 0) {
        *e++ = '.';
        std::uint64_t frac = v % i10[k];
        for (int j = k - 1; j >= 0; --j) {
          e[j] = static_cast<char>('0' + frac % 10);
          frac /= 10;
        }
        e += k;
      }
      return e;
    }
  }
  return nullptr;
}

// The size of the last large reply of each query text. A window loads every
// table with the same statements at each start and reload: the reply of a
// large table is written into room reserved at once, instead of being copied
// again at each doubling and its pages touched twice.
class ReplySizes {
 public:
  std::size_t hint(const std::string& sql) {
    std::lock_guard lk(mutex_);
    auto it = sizes_.find(sql);
    return it == sizes_.end() ? 0 : it->second;
  }
  void remember(const std::string& sql, std::size_t size) {
    if (size < kLarge) return;
    std::lock_guard lk(mutex_);
    if (sizes_.size() >= kMaxEntries && !sizes_.count(sql)) sizes_.clear();
    sizes_[sql] = size;
  }

 private:
  static constexpr std::size_t kLarge = 1 << 20;
  static constexpr std::size_t kMaxEntries = 64;
  std::mutex mutex_;
  std::map<std::string, std::size_t> sizes_;
};

ReplySizes& reply_sizes() {
  static ReplySizes sizes;
  return sizes;
}

// A statement that ends, opens or splits the batch's own transaction
// (COMMIT, END, ROLLBACK, SAVEPOINT, RELEASE, BEGIN) would leave part of the
// batch applied while the batch answers an error. SQLite's authorizer names
// the kind of each statement as it is compiled; a batch repeats a few texts
// many times, so each text is compiled once here.
std::optional<std::string> transaction_statement_in(sqlite3* db, const std::vector<Stmt>& stmts) {
  bool hit = false;
  auto watch = [](void* flag, int action, const char*, const char*, const char*, const char*) -> int {
    if (action == SQLITE_TRANSACTION || action == SQLITE_SAVEPOINT) *static_cast<bool*>(flag) = true;
    return SQLITE_OK;
  };
  sqlite3_set_authorizer(db, watch, &hit);
  std::unordered_set<std::string_view> seen;
  std::optional<std::string> found;
  for (const auto& s : stmts) {
    if (!seen.insert(s.sql).second) continue;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, s.sql.data(), static_cast<int>(s.sql.size()), &st, nullptr);
    sqlite3_finalize(st);
    if (hit) {
      found = "instruction de transaction refusée dans un lot : " + cut_echo(s.sql);
      break;
    }
  }
  sqlite3_set_authorizer(db, nullptr, nullptr);
  return found;
}

}  // namespace

namespace {

// Room for any number write_json_number writes.
constexpr std::size_t kNumberRoom = 32;

char* write_json_number(char* e, double d) {
  if (!std::isfinite(d)) return std::copy_n("null", 4, e);
  if (char* end = write_short_decimal(e, d)) return end;
  return std::to_chars(e, e + kNumberRoom, d).ptr;
}

// A string's JSON text at `d`, which has room for 6 bytes a byte of it and
// the quotes. Runs of characters that need no escape are copied in one go:
// whole tables go through here when a window loads.
char* write_json_string(char* d, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  *d++ = '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    d = std::copy_n(s.data() + run, i - run, d);
    run = i + 1;
    *d++ = '\\';
    switch (c) {
      case '"': *d++ = '"'; break;
      case '\\': *d++ = '\\'; break;
      case '\n': *d++ = 'n'; break;
      case '\r': *d++ = 'r'; break;
      case '\t': *d++ = 't'; break;
      case '\b': *d++ = 'b'; break;
      case '\f': *d++ = 'f'; break;
      default:
        *d++ = 'u';
        *d++ = '0';
        *d++ = '0';
        *d++ = hex[c >> 4];
        *d++ = hex[c & 15];
    }
  }
  d = std::copy_n(s.data() + run, s.size() - run, d);
  *d++ = '"';
  return d;
}

// The text of a reply as it is written: room is made ahead of each piece,
// which is then written with plain stores, and the text only grows when a
// piece would not fit. A table's load writes millions of small pieces.
class JsonOut {
 public:
  explicit JsonOut(std::size_t expected) { out_.resize(std::max<std::size_t>(expected, 256)); }
  // At least `k` bytes writable at the returned place; `done` is then told
  // where the writing ended.
  char* room(std::size_t k) {
    if (out_.size() - used_ < k) out_.resize(std::max(out_.size() * 2, used_ + k));
    return out_.data() + used_;
  }
  void done(char* end) { used_ = static_cast<std::size_t>(end - out_.data()); }
  void put(char c) {
    char* d = room(1);
    *d = c;
    done(d + 1);
  }
  void put(std::string_view s) { done(std::copy_n(s.data(), s.size(), room(s.size()))); }
  std::size_t size() const { return used_; }
  std::string take() {
    out_.resize(used_);
    return std::move(out_);
  }

 private:
  std::string out_;
  std::size_t used_ = 0;
};

void write_sql_value(sqlite3_stmt* st, int col, JsonOut& out) {
  // The column's value is read through one call: each column call of the
  // statement checks and settles the connection again, and a table's load
  // makes millions of them.
  sqlite3_value* v = sqlite3_column_value(st, col);
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: out.put("null"); break;
    case SQLITE_INTEGER: {
      char* e = out.room(24);
      out.done(std::to_chars(e, e + 24, sqlite3_value_int64(v)).ptr);
      break;
    }
    case SQLITE_FLOAT: out.done(write_json_number(out.room(kNumberRoom), sqlite3_value_double(v))); break;
    case SQLITE_TEXT: {
      const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
      std::string_view sv(t ? t : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
      if (plain_json_ascii(sv)) {
        char* d = out.room(sv.size() + 2);
        *d++ = '"';
        d = std::copy_n(sv.data(), sv.size(), d);
        *d++ = '"';
        out.done(d);
        break;
      }
      // Text that is not UTF-8 must not reach a JSON writer as it is.
      if (find_utf8_problem(sv)) {
        const std::string lossy = utf8_lossy(sv);
        out.done(write_json_string(out.room(6 * lossy.size() + 2), lossy));
      } else {
        out.done(write_json_string(out.room(6 * sv.size() + 2), sv));
      }
      break;
    }
    case SQLITE_BLOB: {
      const auto* b = static_cast<const unsigned char*>(sqlite3_value_blob(v));
      const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
      char* d = out.room(4 * n + 2);
      *d++ = '[';
      for (std::size_t i = 0; i < n; ++i) {
        if (i) *d++ = ',';
        d = std::to_chars(d, d + 3, b[i]).ptr;
      }
      *d++ = ']';
      out.done(d);
      break;
    }
  }
}

}  // namespace

void append_json_number(std::string& out, double d) {
  char buf[kNumberRoom];
  out.append(buf, write_json_number(buf, d));
}

std::string compact_json_text(const json& value) {
  if (!value.is_structured()) return value.dump();
  // The nesting is the caller's: it is walked with a stack of our own, not
  // the thread's. Leaves are written by the library, as dump() would.
  struct Open {
    const json* node;
    json::const_iterator next;
  };
  std::string out;
  std::vector<Open> stack;
  auto enter = [&](const json& node) {
    out.push_back(node.is_object() ? '{' : '[');
    stack.push_back({&node, node.cbegin()});
  };
  enter(value);
  while (!stack.empty()) {
    Open& top = stack.back();
    if (top.next == top.node->cend()) {
      out.push_back(top.node->is_object() ? '}' : ']');
      stack.pop_back();
      continue;
    }
    if (top.next != top.node->cbegin()) out.push_back(',');
    if (top.node->is_object()) {
      out += json(top.next.key()).dump();
      out.push_back(':');
    }
    const json& child = *top.next;
    ++top.next;
    if (child.is_structured()) enter(child);  // top is not used after this
    else out += child.dump();
  }
  return out;
}

std::vector<SqlParam> json_params_to_sql(const json& params) {
  std::vector<SqlParam> out;
  if (!params.is_array()) return out;
  out.reserve(params.size());
  for (const auto& v : params) {
    SqlParam p;
    switch (v.type()) {
      case json::value_t::null: break;
      case json::value_t::boolean: p.kind = SqlParam::Integer; p.i = v.get<bool>() ? 1 : 0; break;
      case json::value_t::number_integer: p.kind = SqlParam::Integer; p.i = v.get<std::int64_t>(); break;
      case json::value_t::number_unsigned: {
        auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          p.kind = SqlParam::Integer;
          p.i = static_cast<std::int64_t>(u);
        } else {
          p.kind = SqlParam::Real;
          p.d = static_cast<double>(u);
        }
        break;
      }
      case json::value_t::number_float: p.kind = SqlParam::Real; p.d = v.get<double>(); break;
      case json::value_t::string: p.kind = SqlParam::Text; p.text = v.get_ref<const std::string&>(); break;
      default:
        // Arrays and objects are stored as their compact JSON text, keys in
        // byte order (the parsed object already keeps them sorted).
        p.kind = SqlParam::Text;
        p.text = compact_json_text(v);
        break;
    }
    out.push_back(std::move(p));
  }
  return out;
}

void append_json_string(std::string& out, std::string_view s) {
  const std::size_t at = out.size();
  out.resize(at + 6 * s.size() + 2);
  out.resize(static_cast<std::size_t>(write_json_string(out.data() + at, s) - out.data()));
}

void sql_value_to_json(sqlite3_stmt* st, int col, std::string& out) {
  JsonOut piece(0);
  write_sql_value(st, col, piece);
  out += piece.take();
}

std::vector<std::string> column_names(sqlite3_stmt* st) {
  std::vector<std::string> names;
  int n = st ? sqlite3_column_count(st) : 0;
  for (int i = 0; i < n; ++i) {
    const char* c = sqlite3_column_name(st, i);
    names.emplace_back(c ? c : "");
  }
  return names;
}

Result<Connection> open_vault_database(const std::filesystem::path& file) {
  std::string text = file.native();
  if (find_utf8_problem(text)) return Err{"invalid path: not valid unicode: " + path_text(file)};
  if (auto nul = nul_path_refusal(text)) return Err{*nul};
  // SQLite would wait for good on a named pipe.
  if (auto refused = special_file_refusal(file, text)) return Err{*refused};
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(text.c_str(), &raw, kVaultOpenFlags, nullptr);
  Connection conn(raw);
  if (rc != SQLITE_OK) return Err{errmsg(raw) + ": " + text};
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 5000);
  char* e = nullptr;
  if (sqlite3_exec(raw, kPragmas, nullptr, nullptr, &e) != SQLITE_OK) {
    std::string msg = e ? e : errmsg(raw);
    sqlite3_free(e);
    return Err{"réglages SQLite refusés : " + msg};
  }
  return conn;
}

Result<std::uint64_t> execute_statement(sqlite3* db, const std::string& sql, const json& params) {
  auto prepared = prepare(db, sql);
  if (!prepared) return prepared.take_error();
  StmtGuard g{*prepared};
  std::vector<std::string> bound;
  if (auto b = bind_params(db, g.st, params, bound); !b) return b.take_error();
  if (!g.st) return static_cast<std::uint64_t>(sqlite3_changes64(db));
  int rc = sqlite3_step(g.st);
  if (rc == SQLITE_DONE) return static_cast<std::uint64_t>(sqlite3_changes64(db));
  if (rc == SQLITE_ROW) return Err{"Execute returned results - did you mean to call query?"};
  return Err{errmsg(db)};
}

std::string query_time_limit_text(const QueryFileLimits& limits) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limits.time).count();
  std::string shown = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return "lecture de la base arrêtée au bout du temps permis : " + shown;
}

std::string query_row_limit_text(const QueryFileLimits& limits) {
  return "lecture de la base arrêtée au-delà du nombre de lignes permis : " + std::to_string(limits.rows);
}

std::string query_size_limit_text(const QueryFileLimits& limits) {
  const std::size_t mib = limits.reply_bytes >> 20;
  std::string shown = mib > 0 && (limits.reply_bytes & ((1u << 20) - 1)) == 0 ? std::to_string(mib) + " Mio"
                                                                              : std::to_string(limits.reply_bytes) + " o";
  return "lecture de la base arrêtée au-delà de la taille de réponse permise : " + shown;
}

std::string query_file_schema_text(const std::string& name) {
  return "base refusée, elle contient une vue ou un déclencheur : " + cut_echo(name);
}

namespace {

// The bytes a column's value takes as stored, read without converting it.
std::size_t stored_bytes(sqlite3_stmt* st, int col) {
  sqlite3_value* v = sqlite3_column_value(st, col);
  const int type = sqlite3_value_type(v);
  return type == SQLITE_TEXT || type == SQLITE_BLOB ? static_cast<std::size_t>(sqlite3_value_bytes(v)) : 0;
}

}  // namespace

Result<std::string> run_query(sqlite3* db, const std::string& sql, const json& params, const QueryBounds* bounds) {
  auto prepared = prepare(db, sql);
  if (!prepared) return prepared.take_error();
  StmtGuard g{*prepared};
  auto names = column_names(g.st);
  std::vector<std::string> bound;
  if (auto b = bind_params(db, g.st, params, bound); !b) return b.take_error();
  if (!g.st) return std::string("[]");
  // Members in byte order of their names; of two columns with one name,
  // the later one's value.
  std::map<std::string, int> order;
  for (int i = 0; i < static_cast<int>(names.size()); ++i) order[names[static_cast<std::size_t>(i)]] = i;
  // Each member's column and its text up to the value (`,"name":`), worked
  // out once for every row.
  std::vector<std::pair<int, std::string>> members;
  for (const auto& [name, col] : order) {
    std::string k = members.empty() ? "" : ",";
    append_json_string(k, utf8_lossy(name));
    k.push_back(':');
    members.emplace_back(col, std::move(k));
  }
  // A little more than last time: a table that grew a bit still fits.
  const std::size_t hint = reply_sizes().hint(sql);
  JsonOut out(hint + hint / 16);
  out.put('[');
  bool first_row = true;
  std::uint64_t rows = 0;
  while (true) {
    int rc = sqlite3_step(g.st);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      // Stopped by the progress handler, or a value past the length limit.
      if (bounds && rc == SQLITE_INTERRUPT) return Err{query_time_limit_text(bounds->limits)};
      if (bounds && rc == SQLITE_TOOBIG) return Err{query_size_limit_text(bounds->limits)};
      return Err{errmsg(db)};
    }
    if (bounds) {
      if (++rows > bounds->limits.rows) return Err{query_row_limit_text(bounds->limits)};
      // Writing the rows out takes time the progress handler does not see.
      if (std::chrono::steady_clock::now() > bounds->deadline) return Err{query_time_limit_text(bounds->limits)};
    }
    if (!first_row) out.put(',');
    first_row = false;
    out.put('{');
    for (const auto& [col, key] : members) {
      // Checked before a large value is written, not after.
      if (bounds && out.size() + stored_bytes(g.st, col) > bounds->limits.reply_bytes)
        return Err{query_size_limit_text(bounds->limits)};
      out.put(key);
      write_sql_value(g.st, col, out);
    }
    out.put('}');
    if (bounds && out.size() > bounds->limits.reply_bytes) return Err{query_size_limit_text(bounds->limits)};
  }
  out.put(']');
  reply_sizes().remember(sql, out.size());
  return out.take();
}

Status copy_database_to(Connection& conn, const std::string& dest) {
  auto r = execute_statement(conn.get(), "VACUUM INTO ?1", json::array({dest}));
  if (!r) return r.take_error();
  return ok_status();
}

Result<std::uint64_t> db_exec(Vault& vault, const std::string& sql, const json& params) {
  return vault.with_open<std::uint64_t>(false, [&](ActiveVault& v) {
    return execute_statement(v.connection.get(), sql, params);
  });
}

Result<std::string> db_query(Vault& vault, const std::string& sql, const json& params) {
  return vault.with_open<std::string>(false, [&](ActiveVault& v) { return run_query(v.connection.get(), sql, params); });
}

namespace {

// The compiled statements of one batch, one per distinct SQL text. A batch
// from the write queue repeats a few upsert texts hundreds of times; each is
// compiled once and reset and bound again for every row. SQLite recompiles
// a kept statement by itself when a statement of the batch changed the schema.
class BatchStatements {
 public:
  explicit BatchStatements(sqlite3* db) : db_(db) {}
  BatchStatements(const BatchStatements&) = delete;
  BatchStatements& operator=(const BatchStatements&) = delete;
  ~BatchStatements() {
    for (auto& [sql, st] : compiled_) sqlite3_finalize(st);
  }

  // Same answers and error texts as execute_statement.
  Result<std::uint64_t> run(const Stmt& s) {
    std::string_view sql = s.sql;
    // Rows of one table mostly follow each other: the last text is checked
    // first (a statement block holds a repeated text once).
    bool same_as_last = last_ != nullptr && ((last_sql_.data() == sql.data() && last_sql_.size() == sql.size()) ||
                                             last_sql_ == sql);
    if (!same_as_last) {
      auto found = compiled_.find(sql);
      if (found == compiled_.end()) {
        auto prepared = prepare(db_, std::string(sql));
        if (!prepared) return prepared.take_error();
        found = compiled_.emplace(sql, *prepared).first;
      }
      last_sql_ = found->first;
      last_ = &found->second;
    }
    sqlite3_stmt* st = *last_;
    // The texts written out for this row live in `written_out`: the
    // statement lets go of them (reset and cleared) before it goes, whatever
    // the answer.
    std::vector<std::string> written_out;
    struct Release {
      sqlite3_stmt* st;
      ~Release() {
        if (st) {
          sqlite3_reset(st);
          sqlite3_clear_bindings(st);
        }
      }
    } release{st};
    if (auto b = s.bound.at ? bind_bound(db_, st, s.bound) : bind_params(db_, st, *s.params, written_out); !b)
      return b.take_error();
    if (!st) return static_cast<std::uint64_t>(sqlite3_changes64(db_));
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return static_cast<std::uint64_t>(sqlite3_changes64(db_));
    if (rc == SQLITE_ROW) return Err{"Execute returned results - did you mean to call query?"};
    return Err{errmsg(db_)};
  }

 private:
  sqlite3* db_;
  // Keys are views of the batch's own texts, which outlive this.
  std::unordered_map<std::string_view, sqlite3_stmt*> compiled_;
  std::string_view last_sql_;
  sqlite3_stmt** last_ = nullptr;
};

}  // namespace

const json& no_params() {
  static const json empty = json::array();
  return empty;
}

Result<std::uint64_t> db_batch(Vault& vault, const std::vector<Stmt>& stmts) {
  return vault.with_open<std::uint64_t>(false, [&](ActiveVault& v) -> Result<std::uint64_t> {
    sqlite3* db = v.connection.get();
    auto rollback_if_open = [db] {
      if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    };
    if (auto refused = transaction_statement_in(db, stmts)) return Err{*refused};
    if (sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr) != SQLITE_OK) return Err{errmsg(db)};
    std::uint64_t total = 0;
    std::optional<std::string> failure;
    try {
      // Its statements are finalized when the block ends, before the commit or the rollback.
      BatchStatements compiled(db);
      for (const auto& s : stmts) {
        auto r = compiled.run(s);
        if (!r) {
          failure = r.error() + " — SQL: " + cut_echo(s.sql);
          break;
        }
        total += *r;
      }
    } catch (...) {
      // Never leave a half-applied batch behind an internal fault.
      rollback_if_open();
      throw;
    }
    if (failure) {
      rollback_if_open();
      return Err{*failure};
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::string text = errmsg(db);
      rollback_if_open();
      return Err{text};
    }
    return total;
  });
}

namespace {

// How many virtual machine steps pass between two looks at the clock.
constexpr int kProgressSteps = 10'000;

// A view or trigger where the caller expects tables: a view named like one
// of them can recurse without end or make text without limit.
std::optional<std::string> view_or_trigger_in(sqlite3* db, std::string& error) {
  auto prepared = prepare(db, "SELECT name FROM sqlite_master WHERE type IN ('view', 'trigger') LIMIT 1");
  if (!prepared) {
    error = prepared.error();
    return std::nullopt;
  }
  StmtGuard g{*prepared};
  int rc = sqlite3_step(g.st);
  if (rc == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(g.st, 0));
    return utf8_lossy(name ? name : "");
  }
  if (rc != SQLITE_DONE) error = errmsg(db);
  return std::nullopt;
}

}  // namespace

Result<std::string> sqlite_query_file(Vault& vault, const std::string& rel, const std::string& sql,
                                      const json& params, const QueryFileLimits& limits) {
  auto path = resolve_rel_locked(vault, rel);
  if (!path) return path.take_error();
  std::string text = path->native();
  std::string shown = path_text(*path);
  if (find_utf8_problem(text)) return Err{"ouverture de " + shown + " impossible : invalid path: not valid unicode"};
  if (auto refused = special_file_refusal(*path, rel)) return Err{*refused};
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(text.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Connection conn(raw);
  if (rc != SQLITE_OK) return Err{"ouverture de " + shown + " impossible : " + errmsg(raw) + ": " + text};
  sqlite3_busy_timeout(raw, 5000);
  // The file comes from outside: what its schema holds runs with no
  // function of side effect, the connection cannot be turned into writing
  // the file by its own statements, and no value grows past the limit.
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, limits.value_bytes);
  const QueryBounds bounds{limits, std::chrono::steady_clock::now() + limits.time};
  sqlite3_progress_handler(
      raw, kProgressSteps,
      [](void* b) -> int { return std::chrono::steady_clock::now() > static_cast<const QueryBounds*>(b)->deadline; },
      const_cast<QueryBounds*>(&bounds));
  std::string error;
  if (auto name = view_or_trigger_in(raw, error)) return Err{query_file_schema_text(*name)};
  if (!error.empty()) return Err{error};
  return run_query(raw, sql, params, &bounds);
}

Result<std::vector<std::uint8_t>> zstd_decode(std::span<const std::uint8_t> bytes) {
  auto r = zstd_decompress(bytes);
  if (!r) return Err{"décompression zstd échouée : " + r.error()};
  return r;
}

}  // namespace verolune
