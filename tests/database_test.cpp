/*
 * Runs the SQLite commands against a real vault and checks the JSON that comes back, as parsed
 * values and as raw reply text. Tests on the Database fixture start with an empty table t of their
 * own; SQL and JSON parameters go in, and rows come back as an array of objects. The connection
 * outlives a failed statement or batch, so later checks in the same test see what the failure
 * left. The other tests cover zstd decoding, database copies and the number writer.
 */
#include <gtest/gtest.h>
#include <zstd.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "database_fixture.hpp"
#include "support.hpp"
#include "vault/database.hpp"

using namespace verolune;
using namespace verolune::test;
using nlohmann::json;

namespace {

class Database : public DatabaseFixture {
 protected:
  // Reads typeof(v) beside v because nlohmann compares 1 and 1.0 as equal, so the value alone
  // would not tell an integer from a real. at(0) throws if the row is missing.
  json stored(const std::string& id) {
    return query("SELECT typeof(v) AS ty, v FROM t WHERE id = ?", {id}).value.at(0);
  }
};

// The buffer first gets zstd's worst-case size, so compression cannot run out of room, and is then
// cut to the bytes written. An empty string still gives a frame that has bytes of its own.
std::vector<std::uint8_t> zstd_frame(const std::string& s) {
  std::vector<std::uint8_t> out(ZSTD_compressBound(s.size()));
  out.resize(ZSTD_compress(out.data(), out.size(), s.data(), s.size(), 3));
  return out;
}

}  // namespace

TEST_F(Database, OpeningSetsWalAndLeavesItsCompanionFiles) {
  EXPECT_EQ(query("PRAGMA journal_mode").value, json::parse(R"([{"journal_mode":"wal"}])"));
  // Foreign keys are not enforced on this connection: a REFERENCES clause in a table would be
  // accepted but not checked.
  EXPECT_EQ(query("PRAGMA foreign_keys").value, json::parse(R"([{"foreign_keys":0}])"));
  // Both files have to be looked for while the database is open, since SQLite removes them when
  // the last connection closes cleanly.
  EXPECT_TRUE(fs::exists(tmp / "coffre/verolune.db-wal"));
  EXPECT_TRUE(fs::exists(tmp / "coffre/verolune.db-shm"));
}

// The integer cases sit on the edge of SQLite's signed 64-bit range: 9223372036854775807 stays an
// integer, and one more becomes a real. 1e3 is a float to the JSON parser, so it is stored as a
// real although it is whole. Arrays and objects become compact text with sorted keys.
TEST_F(Database, ParametersBecomeSqlValues) {
  struct Case {
    json param;
    std::string type;
    json value;
  } cases[] = {
      {true, "integer", 1},
      {false, "integer", 0},
      {nullptr, "null", nullptr},
      {9223372036854775807LL, "integer", 9223372036854775807LL},
      {json::parse("9223372036854775808"), "real", 9223372036854775808.0},
      {json::parse("18446744073709551615"), "real", 18446744073709551615.0},
      {2.5, "real", 2.5},
      {json::parse("1e3"), "real", 1000.0},
      {-7, "integer", -7},
      {"texte é", "text", "texte é"},
      {json::parse(R"({"b":1,"a":[1, 2]})"), "text", R"({"a":[1,2],"b":1})"},
      {json::parse(R"([1, {"y":2,"x":1}])"), "text", R"([1,{"x":1,"y":2}])"},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Keys run r0, r1 and so on, because id is the primary key and a repeated one would be
    // refused.
    std::string id = "r" + std::to_string(i++);
    ASSERT_TRUE(exec("INSERT INTO t VALUES (?, ?)", {id, c.param}).ok) << c.param.dump();
    auto row = stored(id);
    EXPECT_EQ(row["ty"], c.type) << c.param.dump();
    EXPECT_EQ(row["v"], c.value) << c.param.dump();
  }
}

TEST_F(Database, ValuesReadBackAsJson) {
  // 9e999 overflows to infinity, which JSON cannot express, so it reads as null. The same bytes 41
  // ff 42 are read twice: as a blob they become the numbers 65, 255, 66, and as text the invalid
  // byte ff becomes U+FFFD.
  auto a = query("SELECT 9e999 AS inf, x'00ff' AS b, x'41ff42' AS bad, CAST(x'41ff42' AS TEXT) AS t, 1 AS b2, 2 AS a");
  ASSERT_TRUE(a.ok) << a.error();
  // Members in byte order of their names.
  EXPECT_EQ(a.text, "[{\"a\":2,\"b\":[0,255],\"b2\":1,\"bad\":[65,255,66],\"inf\":null,\"t\":\"A\uFFFDB\"}]");
  // Columns become object members, so two of the same name collapse into one and the later value,
  // 2, is kept.
  auto dup = query("SELECT 1 AS x, 2 AS x");
  EXPECT_EQ(dup.value.dump(), R"([{"x":2}])");
  EXPECT_EQ(query("SELECT 1 AS b, 2 AS a").value.dump(), R"([{"a":2,"b":1}])");
}

TEST_F(Database, StatementRules) {
  EXPECT_EQ(exec("SELECT 1").error(), "Execute returned results - did you mean to call query?");
  ASSERT_TRUE(exec("INSERT INTO t VALUES ('a', 1); INSERT INTO t VALUES ('b', 2)").ok);
  EXPECT_EQ(query("SELECT count(*) AS n FROM t").value[0]["n"], 1);  // the second statement is ignored
  // A query may run a statement that yields no rows: the answer is an empty array, yet the insert
  // takes effect, as the count going from 1 to 2 shows.
  auto inserted = query("INSERT INTO t VALUES ('c', 3)");
  EXPECT_EQ(inserted.value, json::array());
  EXPECT_EQ(query("SELECT count(*) AS n FROM t").value[0]["n"], 2);
  // For a write, exec answers the number of rows changed, here both of them.
  EXPECT_EQ(exec("UPDATE t SET v = 0").value, 2);
  // Three values for one placeholder are reported as 2, the position of the first surplus one. The
  // parameter error also comes ahead of the complaint that a SELECT returns results.
  EXPECT_EQ(exec("SELECT ?", {1, 2, 3}).error(), "Wrong number of parameters passed to query. Got 2, needed 1");
  EXPECT_EQ(query("SELECT ?, ?").error(), "Wrong number of parameters passed to query. Got 0, needed 2");
  EXPECT_EQ(exec("SELEC 1").error(), "near \"SELEC\": syntax error in SELEC 1 at offset 0");
  EXPECT_EQ(query("SELECT * FROM absente").error(), "no such table: absente");
  EXPECT_EQ(exec("INSERT INTO t VALUES ('a', 9)").error(), "UNIQUE constraint failed: t.id");
}

TEST_F(Database, BatchIsAllOrNothing) {
  // A statement may be an object, with params left out when there are none, or an array of the SQL
  // and its parameters. The failure in the middle must also undo the insert that had succeeded
  // before it.
  auto bad = batch({{{"sql", "INSERT INTO t VALUES ('x', 1)"}},
                    json::array({"INSERT INTO nope VALUES (?)", {1}}),
                    {{"sql", "INSERT INTO t VALUES ('y', 1)"}}});
  EXPECT_EQ(bad.error(), "no such table: nope — SQL: INSERT INTO nope VALUES (?)");
  EXPECT_EQ(query("SELECT count(*) AS n FROM t").value[0]["n"], 0);

  auto rows = batch({json::array({"INSERT INTO t VALUES (?, ?)", {"x", 1}}),
                     {{"sql", "INSERT INTO t VALUES ('y', 2)"}},
                     json::array({"UPDATE t SET v = v + 1"})});
  ASSERT_TRUE(rows.ok) << rows.error();
  // The answer adds up the rows changed by the whole batch: 1 + 1 for the inserts and 2 for the
  // update that touches both.
  EXPECT_EQ(rows.value, 4);
  EXPECT_EQ(batch(json::array()).value, 0);
  EXPECT_EQ(batch({json::array({"SELECT 1"})}).error(),
            "Execute returned results - did you mean to call query? — SQL: SELECT 1");
  // A refused statement form refuses the whole batch before anything runs.
  auto refused = batch({{{"sql", "DELETE FROM t"}}, json::array()});
  EXPECT_FALSE(refused.ok);
  // Still the two rows of the batch that succeeded: the DELETE standing before the refused form
  // did not run.
  EXPECT_EQ(query("SELECT count(*) AS n FROM t").value[0]["n"], 2);
  // The connection is usable after a failure, outside any transaction.
  EXPECT_TRUE(exec("BEGIN").ok);
  // SQLite does not nest transactions, so the BEGIN above would have failed had a batch left one
  // open. This ends it again.
  EXPECT_TRUE(exec("COMMIT").ok);
}

TEST_F(Database, BatchReusesOneCompiledStatementPerText) {
  // An upsert lets the same text run twice for key a, inserting the first time and updating the
  // second.
  const std::string put = "INSERT INTO t (id, v) VALUES (?, ?) ON CONFLICT(id) DO UPDATE SET v = excluded.v";
  // Each row binds its own values to the kept statement; a schema change in
  // the middle of the batch recompiles it; texts are bound afresh each time.
  auto r = batch({json::array({put, {"a", "premier"}}),
                  json::array({put, {"b", 2}}),
                  json::array({"ALTER TABLE t ADD COLUMN w"}),
                  json::array({put, {"a", nullptr}}),
                  json::array({"UPDATE t SET w = ? WHERE id = ?", {"x", "b"}}),
                  json::array({"UPDATE t SET w = ? WHERE id = ?", {"y", "nope"}})});
  ASSERT_TRUE(r.ok) << r.error();
  // Row a ends with null rather than the text bound earlier to the same statement. The UPDATE for
  // nope matches no row, which is not a failure.
  EXPECT_EQ(query("SELECT id, v, w FROM t ORDER BY id").value,
            json::parse(R"([{"id":"a","v":null,"w":null},{"id":"b","v":2,"w":"x"}])"));

  // A kept statement that fails on a later row fails the batch with that row's statement.
  auto bad = batch(json::array({json::array({put, {"c", 1}}), json::array({put, {"d"}})}));
  // Row d gives one value for two placeholders; the value bound for row c must not fill the gap.
  EXPECT_EQ(bad.error(), "Wrong number of parameters passed to query. Got 1, needed 2 — SQL: " + put);
  auto dup = batch(json::array({json::array({"INSERT INTO t (id) VALUES (?)", {"e"}}),
                    json::array({"INSERT INTO t (id) VALUES (?)", {"e"}})}));
  EXPECT_EQ(dup.error(), "UNIQUE constraint failed: t.id — SQL: INSERT INTO t (id) VALUES (?)");
  // Only a and b remain, since c and the first e were rolled back with their batches.
  EXPECT_EQ(query("SELECT count(*) AS n FROM t").value[0]["n"], 2);
}

TEST_F(Database, QueryOfAnotherFileIsReadOnlyAndChecked) {
  EXPECT_EQ(call(host, "sqlite_query_file", {{"rel", "../x.db"}, {"sql", "SELECT 1"}, {"params", json::array()}}).error(),
            "remontée de dossier refusée : ../x.db");
  auto missing = call(host, "sqlite_query_file", {{"rel", ".import/a.db"}, {"sql", "SELECT 1"}, {"params", json::array()}});
  auto abs = (tmp / "coffre/.import/a.db").string();
  EXPECT_EQ(missing.error(), "ouverture de " + abs + " impossible : unable to open database file: " + abs);
  // SQLite's default way of opening creates a missing file, so the failed query must be shown to
  // leave none.
  EXPECT_FALSE(fs::exists(tmp / "coffre/.import/a.db"));

  auto r = call(host, "sqlite_query_file", {{"rel", "verolune.db"}, {"sql", "SELECT name FROM sqlite_master WHERE type = 'table'"}, {"params", json::array()}});
  ASSERT_TRUE(r.ok) << r.error();
  EXPECT_EQ(r.value, json::parse(R"([{"name":"t"}])"));
  // The path is accepted and the SQL is valid, so what refuses the DELETE is the read-only
  // connection.
  auto write = call(host, "sqlite_query_file", {{"rel", "verolune.db"}, {"sql", "DELETE FROM t"}, {"params", json::array()}});
  EXPECT_EQ(write.error(), "attempt to write a readonly database");
}

TEST(ZstdDecode, FramesJoinAndBadInputIsRefused) {
  ScratchHome scratch_home;
  Host host(std::make_shared<RecordingAppHandle>());
  auto a = zstd_frame("bonjour "), b = zstd_frame("le monde");
  std::vector<std::uint8_t> both = a;
  // Two whole frames end to end are valid zstd input, so the decoder has to go on past the end of
  // the first one.
  both.insert(both.end(), b.begin(), b.end());
  auto r = call(host, "zstd_decode", {{"bytes", both}});
  ASSERT_TRUE(r.ok) << r.error();
  auto bytes = r.value.get<std::vector<std::uint8_t>>();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "bonjour le monde");
  EXPECT_EQ(call(host, "zstd_decode", {{"bytes", zstd_frame("")}}).value, json::array());

  // Without its last three bytes the frame starts properly but does not finish, which gets another
  // message than input that is no frame at all, as below.
  std::vector<std::uint8_t> cut(a.begin(), a.end() - 3);
  EXPECT_EQ(call(host, "zstd_decode", {{"bytes", cut}}).error(), "décompression zstd échouée : incomplete frame");
  EXPECT_EQ(call(host, "zstd_decode", {{"bytes", {1, 2, 3, 4, 5, 6}}}).error(),
            "décompression zstd échouée : Unknown frame descriptor");
}

TEST(CopyDatabase, VacuumIntoRefusesANonEmptyTarget) {
  // Declared before the connection, so it is destroyed after it and the folder is removed once the
  // database is closed.
  TempDir tmp;
  auto conn = open_vault_database(tmp / "a.db");
  ASSERT_TRUE(conn.ok());
  ASSERT_TRUE(execute_statement(conn->get(), "CREATE TABLE x (a)", json::array()).ok());
  EXPECT_TRUE(copy_database_to(*conn, (tmp / "b.db").string()).ok());
  EXPECT_TRUE(fs::exists(tmp / "b.db"));
  // The first copy left b.db with content, and VACUUM INTO accepts only a missing or empty target.
  EXPECT_FALSE(copy_database_to(*conn, (tmp / "b.db").string()).ok());
}

TEST_F(Database, TextReadsBackAsJsonWhereverItsSpecialCharactersStand) {
  // Plain ASCII is copied eight bytes at a time: a character to escape or a
  // non-ASCII one is found at every place of a word and of the tail. Each
  // character goes with the text the reply writes for it.
  const std::pair<std::string, std::string> specials[] = {
      {"\"", R"(\")"},     {"\\", R"(\\)"},       {"\n", R"(\n)"},     {"\r", R"(\r)"},  {"\t", R"(\t)"},
      {"\b", R"(\b)"},     {"\f", R"(\f)"},       {"\x01", R"(\u0001)"}, {"\x1f", R"(\u001f)"},
      {"\x7f", "\x7f"},     {" ", " "},            {"é", "é"},          {"😀", "😀"},
  };
  for (const auto& [sp, written] : specials) {
    for (std::size_t at = 0; at < 19; ++at) {
      // There are 18 plain characters around the special one. With a one-byte special that makes
      // 19 bytes, two words of eight and a tail of three: at = 8 puts it first in the second word,
      // at = 16 first in the tail.
      std::string s = std::string(at, 'a') + sp + std::string(18 - at, 'b');
      auto a = query("SELECT ? AS v", {s});
      ASSERT_TRUE(a.ok) << a.error();
      EXPECT_EQ(a.text, "[{\"v\":\"" + std::string(at, 'a') + written + std::string(18 - at, 'b') + "\"}]") << at;
      EXPECT_EQ(a.value.at(0).at("v"), s) << at;
    }
  }
  EXPECT_EQ(query("SELECT '' AS v").text, R"([{"v":""}])");
}

TEST_F(Database, LargeReplyOutgrowingItsRoomKeepsEveryByte) {
  // The reply's room grows as rows come: values of every kind land across
  // its growths, one text much longer than all the reply before it, and a
  // second run of the same query (over a megabyte) writes into room sized
  // from the first.
  exec("CREATE TABLE big (n INTEGER PRIMARY KEY, r REAL, t TEXT, b BLOB)");
  // The expected text is built by hand, so it does not depend on the writer under test.
  std::string expected = "[";
  for (int n = 1; n <= 600; ++n) {
    // Row 300 holds 600000 quotes, each written as two bytes, so this one value takes about 1.2
    // million bytes of the reply. Every seventh other row ends with a newline to be escaped.
    std::string t = n == 300 ? std::string(600000, '"') + "é\x01" : "row " + std::to_string(n) + (n % 7 ? "" : "\n");
    std::string t_json = "\"";
    for (char c : t) t_json += c == '"' ? std::string("\\\"") : c == '\n' ? std::string("\\n") : c == '\x01' ? std::string("\\u0001") : std::string(1, c);
    t_json += "\"";
    // n + 0.25 is exact in binary and so prints as n followed by .25. The blob has n % 5 bytes,
    // which makes it empty for every fifth row and must give [] rather than null.
    ASSERT_TRUE(exec("INSERT INTO big VALUES (?, ?, ?, CAST(? AS BLOB))", {n, n + 0.25, t, std::string(n % 5, 'A')}).ok);
    std::string blob = "[";
    for (int k = 0; k < n % 5; ++k) blob += (k ? ",65" : "65");
    blob += "]";
    if (n > 1) expected += ",";
    // Members follow the byte order of their names, b, n, r, t, and not the order of the columns.
    expected += "{\"b\":" + blob + ",\"n\":" + std::to_string(n) + ",\"r\":" + std::to_string(n) + ".25,\"t\":" + t_json + "}";
  }
  expected += "]";
  for (int run = 0; run < 2; ++run) {
    auto a = query("SELECT * FROM big ORDER BY n");
    ASSERT_TRUE(a.ok) << a.error();
    EXPECT_EQ(a.text, expected) << run;
  }
}

TEST(JsonNumber, SameTextAsToChars) {
  // std::to_chars writes the shortest text that reads back as the same double, in fixed form
  // unless the scientific one is shorter. 10000 takes five characters either way and stays 10000,
  // while 100000 becomes 1e+05. The list holds values on both sides of 0.1 and of 1e5.
  std::vector<double> values = {0.0, -0.0, 0.1, -0.1, 0.09999999999999999, 0.10000000000000002, 1, 10, 12.25,
                                99999, 99999.5, 99999.999999999, 99999.99999999999, 1e5, 100001, 10000, 20000,
                                12000, 1e-7, 5e-324, 1.7976931348623157e308, 3.17246512, 0.3, 2.675, 1.005,
                                1e21, 123456789.125};
  // A fixed seed gives the same values on every run. It must not be zero, since shifts and XORs of
  // zero give zero for ever.
  std::uint64_t x = 88172645463325252ULL;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (int i = 0; i < 200000; ++i) {
    // decimals of 0 to 11 places, as written by the scheduler and by people
    int places = static_cast<int>(next() % 12);
    double scale = std::pow(10.0, places);
    double v = static_cast<double>(next() % 200000000000ULL) / scale;
    values.push_back(i % 2 ? v : -v);
    // The neighbouring double towards zero usually has no short decimal form, so it tests values
    // that only look like the one above.
    values.push_back(std::nextafter(v, 0.0));
    // and any double at all
    double any;
    // Random bits can also form NaN or an infinity, for which null is expected below.
    std::uint64_t bits = next();
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);
  }
  for (double v : values) {
    std::string got;
    append_json_number(got, v);
    char buf[64];
    // to_chars adds no terminating zero, so the string ends at the pointer it returns.
    std::string expected = std::isfinite(v) ? std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr) : "null";
    // Stops at the first mismatch, as there are some 600000 values; hexfloat shows exactly which
    // double it was.
    ASSERT_EQ(got, expected) << std::hexfloat << v;
  }
}
