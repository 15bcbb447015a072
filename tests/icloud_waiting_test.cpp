// Waiting for a file iCloud has announced, and counting placeholders.
#include <thread>

#include "host_fixture.hpp"
#include "vault/icloud_waiting.hpp"

namespace verolune::test {
namespace {

using nlohmann::json;
using namespace std::chrono;
using namespace std::chrono_literals;

TEST(IcloudWaitTimeOut, DefaultAndCap) {
  EXPECT_EQ(wait_time_out(std::nullopt), 90s);
  // Longer requests are cut to 600 seconds, while 600 itself and 0 pass through unchanged.
  EXPECT_EQ(wait_time_out(100000), 600s);
  EXPECT_EQ(wait_time_out(600), 600s);
  EXPECT_EQ(wait_time_out(0), 0s);
}

class IcloudWaitTest : public VaultTest {};

TEST_F(IcloudWaitTest, FileThatArrivesLaterIsSeenWithinAPoll) {
  fs::path file = root / "Cours" / "a.pdf";
  fs::create_directories(file.parent_path());
  steady_clock::time_point arrived;
  std::thread later([&] {
    std::this_thread::sleep_for(1s);
    // Taken before the file is written, so an answer that sees the file cannot be earlier than
    // this time. The test reads it after the join only, which keeps the two threads from racing.
    arrived = steady_clock::now();
    write_file(file, "pdf");
  });
  auto start = steady_clock::now();
  // Uses call and not ok, and the result is asserted after the join: leaving the test with the
  // thread still joinable would end the whole program.
  Answer a = call("icloud_attendre", {{"rel", "Cours/a.pdf"}, {"secondes", 10}});
  auto answered = steady_clock::now();
  later.join();
  ASSERT_TRUE(a.ok) << a.error();
  // Seen, after it came and long before the ten seconds were up.
  EXPECT_EQ(a.value, true);
  // A little under the thread's one second, because the thread starts before the clock is read.
  EXPECT_GE(answered - start, 900ms);
  EXPECT_GE(answered, arrived);
  // Waiting out the full ten seconds would put the answer about nine seconds after the file, well
  // over this limit.
  EXPECT_LT(answered - arrived, 5s);
}

TEST_F(IcloudWaitTest, ZeroSecondsAnswersAtOnceAndFoldersNeverCount) {
  write_file(root / "Cours" / "la.pdf", "x");
  auto start = steady_clock::now();
  EXPECT_EQ(ok("icloud_attendre", {{"rel", "Cours/la.pdf"}, {"secondes", 0}}), true);
  EXPECT_EQ(ok("icloud_attendre", {{"rel", "Cours/absent.pdf"}, {"secondes", 0}}), false);
  EXPECT_LT(steady_clock::now() - start, 5s);

  start = steady_clock::now();
  // The folder exists, but only a file ends the wait, so the whole second goes by before the
  // answer is false.
  EXPECT_EQ(ok("icloud_attendre", {{"rel", "Cours"}, {"secondes", 1}}), false);
  EXPECT_GE(steady_clock::now() - start, 1s);
}

TEST_F(IcloudWaitTest, RefusalsAnswerWithoutWaiting) {
  EXPECT_EQ(err("icloud_attendre", {{"rel", "../x"}}), "remontée de dossier refusée : ../x");
  EXPECT_EQ(err("icloud_attendre", {{"rel", "/etc/passwd"}}), "chemin absolu refusé : /etc/passwd");
  // A negative number has the right type but a refused value; a fraction already fails on its
  // type.
  EXPECT_NE(err("icloud_attendre", {{"rel", "a"}, {"secondes", -1}}).find("invalid value"), std::string::npos);
  EXPECT_NE(err("icloud_attendre", {{"rel", "a"}, {"secondes", 1.5}}).find("invalid type"), std::string::npos);
}

class PlaceholderCountTest : public HostTest {
 protected:
  TempDir tmp;
  // Lays out three real placeholders and four names that only resemble one, the last of them a
  // folder.
  void fill(const fs::path& root) {
    for (const char* f : {".a.pdf.icloud", "Cours/.b.docx.icloud", ".verolune/journal/mac/.x.zst.icloud",
                          "..icloud", ".icloud", "c.icloud"})
      write_file(root / f, "");
    fs::create_directories(root / ".d.icloud");
  }
};

TEST_F(PlaceholderCountTest, OnlyInIcloud) {
  fs::path outside = tmp / "local";
  fill(outside);
  install_vault(host, outside);
  {
    EnvGuard env{{"VEROLUNE_ICLOUD_ESSAI", std::nullopt}};
    // The tree holds the same placeholders as the one below, but outside iCloud they are not
    // counted.
    EXPECT_EQ(ok("icloud_tout_telecharger"), 0);
  }
  fs::path container = tmp / "nuage";
  fill(container);
  EnvGuard env{{"VEROLUNE_ICLOUD_ESSAI", container.string()}};
  install_vault(host, container, tmp / "appareil" / "verolune.db");
  // One at the top, one in Cours and one deep in the hidden journal folder.
  EXPECT_EQ(ok("icloud_tout_telecharger"), 3);
}

}  // namespace
}  // namespace verolune::test
