// Queries of a database file from outside (an Anki collection being
// imported): a file made to hold the host up, or to fill its memory, is
// answered with an error within a bound, and the host answers other calls
// meanwhile.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>

#include "database_fixture.hpp"
#include "support.hpp"
#include "vault/database.hpp"

using namespace verolune;
using namespace verolune::test;
using nlohmann::json;

namespace {

// Runs without end, and answers no row while it runs.
constexpr const char* kEndlessQuery = "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) AS n FROM r";

class QueryFile : public DatabaseFixture {
 protected:
  // A database at rel in the vault, made of the statements.
  void make(const std::string& rel, const std::vector<std::string>& statements) {
    fs::path p = tmp / "coffre" / rel;
    fs::create_directories(p.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
    for (const auto& s : statements) EXPECT_EQ(sqlite3_exec(db, s.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << s;
    sqlite3_close(db);
  }
  verolune::test::Answer query_file(const std::string& rel, const std::string& sql) {
    return call(host, "sqlite_query_file", {{"rel", rel}, {"sql", sql}, {"params", json::array()}});
  }
};

}  // namespace

TEST_F(QueryFile, ACollectionWhoseTablesAreViewsOrTriggersIsRefusedAtOnce) {
  const std::string table_notes = "CREATE TABLE notes (id, mid, flds, tags)";
  struct Case {
    std::vector<std::string> schema;
    std::string query;
    std::string named;
  } cases[] = {
      // A recursive view: the query would never end.
      {{"CREATE TABLE col (ver, models, decks)",
        "CREATE VIEW notes AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
        "SELECT n AS id, 1 AS mid, 'a' AS flds, '' AS tags FROM r"},
       "SELECT id, mid, flds, tags FROM notes",
       "notes"},
      // Hundreds of megabytes of text out of a 1 KB file.
      {{table_notes, "CREATE VIEW cards AS SELECT printf('%.*c', 400000000, 'x') AS data"}, "SELECT data FROM cards", "cards"},
      {{"CREATE VIEW col AS SELECT 11 AS ver, '{}' AS models, '{}' AS decks", table_notes},
       "SELECT ver, models, decks FROM col LIMIT 1",
       "col"},
      {{table_notes, "CREATE TABLE revlog (id, cid)",
        "CREATE TRIGGER revlog_vide AFTER INSERT ON revlog BEGIN DELETE FROM notes; END"},
       "SELECT id, cid FROM revlog",
       "revlog_vide"},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string rel = ".import/piege-" + std::to_string(i++) + ".sqlite";
    make(rel, c.schema);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(query_file(rel, c.query).error(), query_file_schema_text(c.named)) << c.query;
    EXPECT_LT(std::chrono::steady_clock::now() - started, kQueryFileTimeLimit) << c.query;
  }

  // A collection of plain tables is read as before.
  make(".import/sain.sqlite", {table_notes, "INSERT INTO notes VALUES (1, 7, 'Onde T', 'ecg')"});
  auto r = query_file(".import/sain.sqlite", "SELECT id, mid, flds, tags FROM notes");
  ASSERT_TRUE(r.ok) << r.error();
  EXPECT_EQ(r.value, json::parse(R"([{"flds":"Onde T","id":1,"mid":7,"tags":"ecg"}])"));
}

TEST_F(QueryFile, AQueryStopsAtItsTimeRowAndSizeLimits) {
  make(".import/c.sqlite", {"CREATE TABLE notes (id)"});
  const std::string thousand = "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT 1000) ";
  // The time is left long for the other limits: the machine may be busy.
  QueryFileLimits small;
  small.time = std::chrono::minutes(1);
  small.rows = 999;
  small.reply_bytes = std::size_t{1} << 20;
  small.value_bytes = 1 << 20;
  struct Case {
    std::string sql;
    std::string error;
  } cases[] = {
      {thousand + "SELECT n FROM r", "lecture de la base arrêtée au-delà du nombre de lignes permis : 999"},
      // 500 rows of 4 KB: 2 MB of reply.
      {thousand + "SELECT printf('%.*c', 4000, 'x') AS t FROM r LIMIT 500",
       "lecture de la base arrêtée au-delà de la taille de réponse permise : 1 Mio"},
      // One value past the length limit, as SQLite would make it.
      {"SELECT hex(zeroblob(600000)) AS t", "lecture de la base arrêtée au-delà de la taille de réponse permise : 1 Mio"},
  };
  for (const auto& c : cases) {
    auto r = sqlite_query_file(host.vault(), ".import/c.sqlite", c.sql, json::array(), small);
    EXPECT_FALSE(r.ok()) << c.sql;
    if (!r.ok()) EXPECT_EQ(r.error(), c.error) << c.sql;
  }
  QueryFileLimits short_time;
  short_time.time = std::chrono::milliseconds(300);
  auto stopped = sqlite_query_file(host.vault(), ".import/c.sqlite", kEndlessQuery, json::array(), short_time);
  EXPECT_EQ(stopped.ok() ? *stopped : stopped.error(), "lecture de la base arrêtée au bout du temps permis : 300 ms");

  // Under the limits the same queries answer in full.
  auto all = sqlite_query_file(host.vault(), ".import/c.sqlite", thousand + "SELECT n FROM r LIMIT 999", json::array(), small);
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(json::parse(*all).size(), 999u);
}

TEST_F(QueryFile, AnEndlessQueryEndsAtTheTimeLimitWhileTheHostAnswersOtherCalls) {
  make(".import/c.sqlite", {"CREATE TABLE notes (id)"});
  const auto started = std::chrono::steady_clock::now();
  auto endless = std::async(std::launch::async, [&] { return query_file(".import/c.sqlite", kEndlessQuery); });
  // The vault is not held while the other file is read: a window's own
  // reads and writes go on.
  ASSERT_EQ(endless.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_TRUE(exec("INSERT INTO t VALUES ('a', 1)").ok);
  EXPECT_EQ(query("SELECT v FROM t").value, json::parse(R"([{"v":1}])"));
  EXPECT_EQ(call(host, "vault_exists", {{"rel", ".import/c.sqlite"}}).value, true);
  EXPECT_EQ(endless.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  EXPECT_EQ(endless.get().error(), "lecture de la base arrêtée au bout du temps permis : 10 s");
  EXPECT_LT(std::chrono::steady_clock::now() - started, kQueryFileTimeLimit + std::chrono::seconds(5));
}
