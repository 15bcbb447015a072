// Every command of the table, with arguments it accepts: which ones need an
// open vault and which ones take the vault lock. A command added to the
// host without a row here fails the first test.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "support.hpp"

namespace verolune::test {
namespace {

using nlohmann::json;
using namespace std::chrono;
using namespace std::chrono_literals;

// Both texts are written out here rather than taken from the host's constants, so a changed
// wording fails the comparisons below.
const std::string kNotOpen = "vault non ouvert";
const std::string kPoisoned = "poisoned lock: another task failed inside";

// needs_vault: without an open vault the command must answer kNotOpen. takes_lock: with the lock
// poisoned it must answer kPoisoned. vault_open has false and true, since it needs no open vault
// yet goes through the lock.
struct Row {
  std::string name;
  json args;
  bool needs_vault;
  bool takes_lock;
};

class CommandTable : public ::testing::Test {
 protected:
  ScratchHome scratch_home;
  // Stands before env because env's initialiser builds a path from it, and members are initialised
  // in declaration order.
  TempDir tmp;
  // The container is there so that the iCloud commands get as far as the vault.
  EnvGuard env{{"VEROLUNE_ICLOUD_ESSAI", (tmp / "iCloud").string()}, {"VEROLUNE_BASE_ESSAI", std::nullopt}};

  // vault_move_to tests that its parent folder exists before it looks at the vault; without this
  // folder its row would get that refusal instead of kNotOpen or kPoisoned.
  void SetUp() override { fs::create_directories(tmp / "accueil"); }

  // The arguments have to pass the checks a command makes before it reaches the vault: an empty
  // "nom" would make vault_rename answer that a name is needed, whatever the state of the vault.
  std::vector<Row> rows() const {
    const json sql = {{"sql", "SELECT 1"}, {"params", json::array()}};
    const json rel = {{"rel", "a"}};
    return {
        {"db_exec", sql, true, true},
        {"db_query", sql, true, true},
        {"db_batch", {{"stmts", json::array()}}, true, true},
        {"sqlite_query_file", {{"rel", "a.db"}, {"sql", "SELECT 1"}, {"params", json::array()}}, true, true},
        {"zstd_decode", {{"bytes", json::array()}}, false, false},
        {"vault_open", {{"root", (tmp / "accueil").string()}}, false, true},
        {"vault_find_existing", json::object(), false, false},
        {"vault_default_root", json::object(), false, false},
        {"vault_current", json::object(), false, true},
        {"vault_adopter_reprise", json::object(), false, false},
        {"vault_rename", {{"nom", "Autre"}}, true, true},
        {"vault_move_to", {{"parent", (tmp / "accueil").string()}}, true, true},
        {"vault_path", rel, true, true},
        {"vault_exists", rel, true, true},
        {"vault_read", rel, true, true},
        {"vault_read_text", rel, true, true},
        {"vault_write", {{"rel", "a"}, {"bytes", json::array()}}, true, true},
        {"vault_write_text", {{"rel", "a"}, {"text", ""}}, true, true},
        {"vault_list", {{"rel", ""}}, true, true},
        {"vault_scan", {{"rel", ""}}, true, true},
        {"vault_move", {{"from", "a"}, {"to", "b"}}, true, true},
        {"vault_mkdir", rel, true, true},
        {"vault_remove", rel, true, true},
        {"vault_retirer_si_vide", rel, true, true},
        {"vault_migrate", {{"to", (tmp / "accueil" / "copie").string()}}, true, true},
        {"vault_taille", json::object(), true, true},
        {"journal_ecrire", {{"appareil", "mac"}, {"nom", "a.zst"}, {"texte", ""}}, true, true},
        {"journal_lire", {{"appareil", "mac"}, {"nom", "a.zst"}}, true, true},
        {"journal_lister", json::object(), true, true},
        {"journal_empreinte", json::object(), true, true},
        {"journal_supprimer", {{"appareil", "mac"}, {"noms", json::array()}}, true, true},
        {"journal_nom_appareil", json::object(), false, false},
        {"icloud_etat", json::object(), false, true},
        {"icloud_activer", json::object(), true, true},
        // Without "secondes" it would wait 90 s for a file: it must not wait for a vault.
        {"icloud_attendre", {{"rel", "a.pdf"}}, true, true},
        {"icloud_tout_telecharger", json::object(), true, true},
        {"icloud_envois", json::object(), true, true},
        {"icloud_progression", json::object(), false, false},
    };
  }

  // A fresh host per call: opening a vault must not change what the next row sees.
  static Answer call_fresh(const Row& r, bool poisoned) {
    Host host(std::make_shared<RecordingAppHandle>());
    // Sets the flag that with_open and with_state test first. Vault has no way to clear it, so a
    // poisoned host could not serve an unpoisoned call afterwards.
    if (poisoned) host.vault().poison_for_test();
    return call(host, r.name, r.args);
  }
};

TEST_F(CommandTable, EveryCommandHasItsRow) {
  std::set<std::string> names;
  for (const auto& r : rows()) {
    EXPECT_TRUE(names.insert(r.name).second) << r.name << " twice";
    EXPECT_TRUE(call_fresh(r, false).found) << r.name << " is not a command";
  }
  // When the checks above hold, the names are distinct and known to the host, so equal counts mean
  // full coverage; one command without a row leaves the set one short.
  EXPECT_EQ(names.size(), command_count()) << "a command of the table has no row here";
}

TEST_F(CommandTable, WithoutAVaultTheVaultBoundCommandsAnswerNotOpenAtOnce) {
  for (const auto& r : rows()) {
    auto start = steady_clock::now();
    Answer a = call_fresh(r, false);
    if (r.needs_vault) {
      EXPECT_FALSE(a.ok) << r.name << " answered " << a.text;
      EXPECT_EQ(a.error(), kNotOpen) << r.name;
      // The right error alone is not enough: a command that first waits out its own delay, such as
      // the 90 s of icloud_attendre, could still return the same text.
      EXPECT_LT(steady_clock::now() - start, 10s) << r.name << " waited before answering";
    } else {
      // Success is not asked for: these commands may fail for a reason of their own, only not for
      // want of a vault.
      EXPECT_NE(a.error(), kNotOpen) << r.name;
    }
  }
}

TEST_F(CommandTable, APoisonedLockAnswersEveryCommandThatTakesItBeforeTheVaultCheck) {
  for (const auto& r : rows()) {
    Answer a = call_fresh(r, true);
    if (r.takes_lock) {
      EXPECT_FALSE(a.ok) << r.name << " answered " << a.text;
      // No vault is open in this host either, so getting kPoisoned rather than kNotOpen shows
      // which test comes first.
      EXPECT_EQ(a.error(), kPoisoned) << r.name;
    } else {
      EXPECT_NE(a.error(), kPoisoned) << r.name << " took the lock";
    }
  }
}

}  // namespace
}  // namespace verolune::test
