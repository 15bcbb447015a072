// Reads of the vault database beside each other: which ones go, that their
// answers are those of the vault's own connection and come in the order
// posted, and, through the bridge's lane, that a write between reads is
// seen by the reads after it and by none before.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/core/app_context.hpp"
#include "platform/core/bridge.hpp"
#include "platform/core/command_lane.hpp"
#include "database_fixture.hpp"
#include "support.hpp"
#include "vault/read_pool.hpp"

using namespace verolune;
using namespace verolune::test;
using nlohmann::json;

namespace {

class ReadPoolTest : public DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    json rows = json::array();
    for (int i = 0; i < 3000; ++i) rows.push_back({{"sql", "INSERT INTO t VALUES (?, ?)"}, {"params", {"r" + std::to_string(i), i}}});
    ASSERT_TRUE(batch(rows).ok);
  }
};

// What a posted read answered, once it has.
struct Got {
  std::mutex m;
  std::vector<std::pair<int, std::string>> answers;  // (index, text or "error: …")
  void add(int i, Result<std::string> r) {
    std::lock_guard lock(m);
    answers.emplace_back(i, r ? *r : "error: " + r.error());
  }
};

TEST_F(ReadPoolTest, AnswersAsTheVaultsConnectionDoesInTheOrderPosted) {
  ReadPool pool(host.vault(), 3);
  // A large read first, then small ones that finish sooner, and a read that
  // fails while it runs (its parameters), among them.
  const std::vector<std::pair<std::string, json>> reads = {
      {"SELECT * FROM t ORDER BY rowid", json::array()},
      {"SELECT v FROM t WHERE id = ?", {"r7"}},
      {"SELECT count(*) AS n FROM t", json::array()},
      {"SELECT v FROM t WHERE id = ?", json::array()},
      {"SELECT (SELECT max(rowid) FROM t) AS b, upper('é') AS u", json::array()},
  };
  Got got;
  for (int round = 0; round < 20; ++round)
    for (std::size_t i = 0; i < reads.size(); ++i) {
      const int n = round * static_cast<int>(reads.size()) + static_cast<int>(i);
      ASSERT_TRUE(pool.post(reads[i].first, reads[i].second, [&got, n](Result<std::string> r) { got.add(n, std::move(r)); }))
          << reads[i].first;
    }
  pool.end_run();
  ASSERT_EQ(got.answers.size(), 100u);
  for (std::size_t n = 0; n < got.answers.size(); ++n) {
    EXPECT_EQ(got.answers[n].first, static_cast<int>(n)) << "answered out of order";
    const auto& [sql, params] = reads[n % reads.size()];
    const test::Answer lane = query(sql, params);
    EXPECT_EQ(got.answers[n].second, lane.ok ? lane.text : "error: " + lane.error()) << sql;
  }
}

TEST_F(ReadPoolTest, LeavesToTheVaultsConnectionWhatOnlyItCanAnswer) {
  ReadPool pool(host.vault(), 2);
  ASSERT_TRUE(exec("CREATE TEMP TABLE brouillon (x)").ok);
  const char* refused[] = {
      "INSERT INTO t VALUES ('n', 1)",
      "DELETE FROM t RETURNING id",
      "PRAGMA table_info(t)",
      "SELECT * FROM brouillon",
      "SELECT * FROM temp.brouillon",
      "SELECT count(*) AS n FROM brouillon",
      "SELECT changes() AS c",
      "SELECT last_insert_rowid() AS r",
      "SELECT * FROM absente",
      "SELEC 1",
      "BEGIN",
      "ATTACH ':memory:' AS autre",
  };
  for (const char* sql : refused) {
    bool called = false;
    EXPECT_FALSE(pool.post(sql, json::array(), [&](Result<std::string>) { called = true; })) << sql;
    EXPECT_FALSE(called) << sql;
  }
  // With another database attached, a table named alone may be its.
  ASSERT_TRUE(exec("ATTACH ':memory:' AS autre").ok);
  EXPECT_FALSE(pool.post("SELECT count(*) AS n FROM t", json::array(), [](Result<std::string>) {}));
  ASSERT_TRUE(exec("DETACH autre").ok);
  // Rows written inside an open transaction are that connection's alone.
  ASSERT_TRUE(exec("BEGIN").ok);
  ASSERT_TRUE(exec("INSERT INTO t VALUES ('dedans', 1)").ok);
  EXPECT_FALSE(pool.post("SELECT count(*) AS n FROM t", json::array(), [](Result<std::string>) {}));
  ASSERT_TRUE(exec("ROLLBACK").ok);
  EXPECT_TRUE(pool.post("SELECT count(*) AS n FROM t", json::array(), [](Result<std::string>) {}));
  pool.end_run();
  // Without threads, or without a vault, nothing is taken.
  ReadPool none(host.vault(), 0);
  EXPECT_FALSE(none.post("SELECT 1 AS x", json::array(), [](Result<std::string>) {}));
  host.vault().locked([](std::optional<ActiveVault>& v) { v.reset(); });
  EXPECT_FALSE(pool.post("SELECT 1 AS x", json::array(), [](Result<std::string>) {}));
}

TEST_F(ReadPoolTest, ReadsTheVaultOpenWhenPostedAndKeepsNoConnectionPastItsRun) {
  std::atomic<int> settled = 0;
  ReadPool pool(host.vault(), 3, [&] { ++settled; });
  Got got;
  const auto count = [&](int i) {
    return pool.post("SELECT count(*) AS n FROM t", json::array(), [&got, i](Result<std::string> r) { got.add(i, std::move(r)); });
  };
  ASSERT_TRUE(count(0));
  // As before any other command: another vault in its place. The first
  // one's connection, left alone, folded its log back in as it closed; the
  // next read opens the new file.
  pool.end_run();
  install_vault(host, tmp / "autre");
  EXPECT_FALSE(fs::exists(tmp / "coffre" / "verolune.db-wal"));
  ASSERT_TRUE(exec("CREATE TABLE t (id TEXT PRIMARY KEY, v)").ok);
  ASSERT_TRUE(count(1));
  pool.settle();
  EXPECT_EQ(settled, 3);
  ASSERT_TRUE(count(2));
  pool.end_run();
  ASSERT_EQ(got.answers.size(), 3u);
  EXPECT_EQ(got.answers[0].second, R"([{"n":3000}])");
  EXPECT_EQ(got.answers[1].second, R"([{"n":0}])");
  EXPECT_EQ(got.answers[2].second, R"([{"n":0}])");
  host.vault().locked([](std::optional<ActiveVault>& v) { v.reset(); });
  EXPECT_FALSE(fs::exists(tmp / "autre" / "verolune.db-wal"));
}

TEST(ReadPool, KeepsACoreForTheWindowAndOneForThePage) {
  const std::pair<unsigned, std::size_t> cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2}, {16, 3}};
  for (auto [cores, threads] : cases) EXPECT_EQ(ReadPool::threads_for(cores), threads) << cores;
}

// Through the bridge's lane, as the window sends its calls: a run of reads
// with writes among them.
TEST_F(ReadPoolTest, TheLaneKeepsEveryWriteBetweenTheReadsAroundIt) {
  using namespace verolune::platform;
  struct NoDesktop : Desktop {
    void pick(const std::string&, const json&, platform::Reply r) override { r(false, "null"); }
    void message(const std::string&, const json&, platform::Reply r) override { r(false, "null"); }
    void confirm(const std::string&, const json&, platform::Reply r) override { r(false, "null"); }
    std::optional<std::string> open_path(const fs::path&) override { return "non"; }
    std::optional<std::string> open_url(const std::string&) override { return "non"; }
    std::optional<std::string> reveal(const std::vector<fs::path>&) override { return "non"; }
    void create_window(const WindowRequest&, platform::Reply r) override { r(false, "null"); }
    void close_window(const std::string&, platform::Reply r) override { r(false, "null"); }
    void broadcast(const std::string&) override {}
  } desktop;
  AppContext context = build_app_context({});
  Bridge bridge(context.capabilities, desktop, [this](Invocation inv) { return handle_invoke(host, std::move(inv)); },
                tmp.path());
  ReadPool pool(host.vault(), 3);
  bridge.read_beside(&pool);
  std::mutex m;
  std::vector<std::string> answers;
  {
    CommandLane lane;
    const auto send = [&](const std::string& cmd, const json& args) {
      bridge.post_text(lane, "main", json{{"cmd", cmd}, {"args", args}}.dump(), [&](bool ok, std::string text) {
        std::lock_guard lock(m);
        answers.push_back((ok ? "" : "error: ") + text);
      });
    };
    const json count = {{"sql", "SELECT count(*) AS n FROM t"}, {"params", json::array()}};
    for (int i = 0; i < 30; ++i) {
      send("db_query", {{"sql", "SELECT * FROM t ORDER BY rowid"}, {"params", json::array()}});
      send("db_query", count);
      send("db_exec", {{"sql", "DELETE FROM t WHERE rowid = (SELECT min(rowid) FROM t)"}, {"params", json::array()}});
      send("db_query", count);
    }
    lane.drain();
    pool.end_run();
  }
  ASSERT_EQ(answers.size(), 120u);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(answers[4 * i + 1], json::array({{{"n", 3000 - i}}}).dump()) << i;
    EXPECT_EQ(answers[4 * i + 2], "1") << i;
    EXPECT_EQ(answers[4 * i + 3], json::array({{{"n", 2999 - i}}}).dump()) << i;
    EXPECT_EQ(json::parse(answers[4 * i]).size(), static_cast<std::size_t>(3000 - i)) << i;
  }
}

}  // namespace
