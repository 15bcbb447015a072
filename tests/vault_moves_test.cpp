// Renaming the vault folder and moving it under another parent.
#include <mntent.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host_fixture.hpp"
#include "vault/vault_moves.hpp"

namespace verolune::test {
namespace {

using nlohmann::json;

// Drives vault_rename and vault_move_to through the host, comparing each answer word for word and
// then looking at the disk. The fixture starts from an open vault with one row and adds a course
// file, so that after a refusal or a success expect_open_at can tell whether root, database and
// files still belong together. Argument checks use a bare host instead, with no vault open. The
// cases that need a second file system search for one at run time and are skipped when there is
// none.
class VaultMoveTest : public VaultWithRowTest {
 protected:
  // gtest calls only this override, so the base's set-up has to be run from here.
  void SetUp() override {
    VaultWithRowTest::SetUp();
    write_file(root / "Cours" / "a.pdf", "pdf");
  }

  // The vault answers from the given root with its row intact.
  void expect_open_at(const fs::path& where) {
    EXPECT_EQ(ok("vault_current"), where.string());
    EXPECT_TRUE(row_kept());
    EXPECT_TRUE(fs::exists(where / "Cours" / "a.pdf"));
  }
};

// With no vault open, a bad argument must still get its own message. Only a usable name or an
// existing parent gets as far as "vault non ouvert", which shows the order of the checks.
TEST(VaultMoveArguments, CheckedBeforeTheLock) {
  ScratchHome scratch_home;
  Host host(std::make_shared<RecordingAppHandle>());
  struct Case {
    std::string nom, answer;
  } cases[] = {
      {"   ", "il faut un nom de dossier"},
      {"", "il faut un nom de dossier"},
      {" a/b ", "« a/b » n'est pas un nom de dossier valable"},
      {"a\\b", "« a\\b » n'est pas un nom de dossier valable"},
      {" . ", "« . » n'est pas un nom de dossier valable"},
      {"..", "« .. » n'est pas un nom de dossier valable"},
      {"Nouveau", "vault non ouvert"},
  };
  // Names are trimmed before they are judged and quoted: three spaces count as empty, and " a/b "
  // comes back as « a/b ».
  for (const auto& c : cases) EXPECT_EQ(call(host, "vault_rename", {{"nom", c.nom}}).error(), c.answer) << c.nom;
  TempDir tmp;
  EXPECT_EQ(call(host, "vault_move_to", {{"parent", (tmp / "absent").string()}}).error(),
            "dossier d'accueil introuvable : " + (tmp / "absent").string());
  EXPECT_EQ(call(host, "vault_move_to", {{"parent", tmp.path().string()}}).error(), "vault non ouvert");
}

TEST_F(VaultMoveTest, RefusalsLeaveTheVaultAsItWas) {
  fs::create_directories(tmp / "pris");
  fs::create_directories(root / "Cours" / "sous");
  // The link lies outside the vault but leads into it, so comparing the paths as written would
  // miss that the target is inside.
  fs::create_symlink(root / "Cours", tmp / "lien-vers-cours");
  struct Case {
    const char* cmd;
    std::string arg, answer;
  } cases[] = {
      {"vault_rename", "coffre", "c'est déjà le nom et l'emplacement actuels"},
      {"vault_move_to", tmp.path().string(), "c'est déjà le nom et l'emplacement actuels"},
      {"vault_move_to", root.string(), "le nouvel emplacement ne peut pas être à l'intérieur du dossier déplacé"},
      {"vault_move_to", (root / "Cours" / "sous").string(),
       "le nouvel emplacement ne peut pas être à l'intérieur du dossier déplacé"},
      // Reached through a link, the sub-folder is still inside.
      {"vault_move_to", (tmp / "lien-vers-cours").string(),
       "le nouvel emplacement ne peut pas être à l'intérieur du dossier déplacé"},
      {"vault_rename", "pris",
       "« " + (tmp / "pris").string() +
           " » existe déjà. Choisis un autre nom : fusionner deux dossiers effacerait l'un des deux."},
  };
  for (const auto& c : cases) {
    // The two commands name their single argument differently.
    std::string key = std::string(c.cmd) == "vault_rename" ? "nom" : "parent";
    EXPECT_EQ(err(c.cmd, {{key, c.arg}}), c.answer) << c.cmd << " " << c.arg;
    // Checked after each case, so a refusal that moved or closed something is caught at the case
    // that did it.
    expect_open_at(root);
  }
}

TEST_F(VaultMoveTest, RenameAndMoveReopenTheDatabaseThere) {
  // The spaces around the name are dropped, while the one inside is kept.
  EXPECT_EQ(ok("vault_rename", {{"nom", "  Médecine 2  "}}), (tmp / "Médecine 2").string());
  expect_open_at(tmp / "Médecine 2");
  EXPECT_FALSE(fs::exists(root));
  fs::create_directories(tmp / "ailleurs");
  EXPECT_EQ(ok("vault_move_to", {{"parent", (tmp / "ailleurs").string()}}), (tmp / "ailleurs" / "Médecine 2").string());
  expect_open_at(tmp / "ailleurs" / "Médecine 2");
  // The windows may reach the files of the new place.
  auto allowed = app->allowed_dirs();
  // Fatal on purpose, since back() on an empty list is undefined.
  ASSERT_FALSE(allowed.empty());
  EXPECT_EQ(allowed.back().first, tmp / "ailleurs" / "Médecine 2");
}

TEST_F(VaultMoveTest, BusyDatabaseKeepsTheVaultOpen) {
  // A prepared statement that is not finalized makes SQLite refuse to close its connection, even
  // if it was never stepped. That is enough to play a busy database.
  sqlite3_stmt* pending = nullptr;
  host.vault().with_open<Unit>(false, [&](ActiveVault& v) -> Result<Unit> {
    sqlite3_prepare_v2(v.connection.get(), "SELECT * FROM notes", -1, &pending, nullptr);
    return Unit{};
  });
  ASSERT_NE(pending, nullptr);
  // The text after the colon is SQLite's own message.
  EXPECT_EQ(err("vault_rename", {{"nom", "Autre"}}),
            "la base est occupée, réessaie dans un instant : unable to close due to unfinalized statements or "
            "unfinished backups");
  expect_open_at(root);
  EXPECT_FALSE(fs::exists(tmp / "Autre"));
  // Once the statement is gone the connection can close, and the same rename goes through.
  sqlite3_finalize(pending);
  EXPECT_EQ(ok("vault_rename", {{"nom", "Autre"}}), (tmp / "Autre").string());
  expect_open_at(tmp / "Autre");
}

// A scratch folder on another file system than `near`, without mounting
// one: /dev/shm when it is another device, else the first shared scratch
// folder (world-writable and sticky, as /tmp is) among the mounted file
// systems.
std::optional<fs::path> scratch_on_another_file_system(const fs::path& near) {
  struct stat here {};
  // The device number of a path tells which file system holds it; without the one for near there
  // is nothing to compare.
  if (::stat(near.c_str(), &here) != 0) return std::nullopt;
  std::vector<std::string> candidates = {"/dev/shm", "/run/shm", "/var/tmp", "/tmp"};
  // The mount table only adds to the fixed candidates, so the search still works if it cannot be
  // read.
  if (std::FILE* mounts = ::setmntent("/proc/self/mounts", "r")) {
    while (const mntent* m = ::getmntent(mounts)) candidates.push_back(m->mnt_dir);
    ::endmntent(mounts);
  }
  for (const auto& c : candidates) {
    struct stat st {};
    struct statvfs vfs {};
    if (::stat(c.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev == here.st_dev) continue;
    // Both bits are required: mode 1777 passes, while 0777 and 0755 are passed over.
    if ((st.st_mode & (S_IWOTH | S_ISVTX)) != (S_IWOTH | S_ISVTX)) continue;
    if (::statvfs(c.c_str(), &vfs) != 0 || (vfs.f_flag & ST_RDONLY)) continue;
    std::string tmpl = c + "/verolune-test-XXXXXX";
    // mkdtemp writes the final name into tmpl itself. A candidate where it fails is left for the
    // next one.
    if (::mkdtemp(tmpl.data())) return fs::path(tmpl);
  }
  return std::nullopt;
}

TEST_F(VaultMoveTest, AnotherFileSystemReopensWhereItWas) {
  auto made = scratch_on_another_file_system(tmp.path());
  if (!made) GTEST_SKIP() << "no file system other than " << tmp.path() << "'s takes a scratch folder here";
  // This folder lies outside tmp, so it needs its own removal, which also runs when the test fails
  // early. The error code keeps the destructor from throwing.
  struct Remove {
    fs::path p;
    ~Remove() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } remove{*made};
  fs::path other = *made;
  // A rename cannot cross file systems; Linux reports this as error 18, and the vault must then be
  // reopened at its old place.
  EXPECT_EQ(err("vault_move_to", {{"parent", other.string()}}),
            "déplacement impossible : Invalid cross-device link (os error 18). Si le nouvel emplacement est sur un "
            "autre disque, passe par « Changer de dossier » : il copie tout au lieu de déplacer.");
  expect_open_at(root);
  // A write, not just a read, shows that the reopened database is fully usable.
  sql("INSERT INTO notes VALUES ('n2', 'après')");
  EXPECT_TRUE(fs::is_empty(other));
}

TEST_F(VaultMoveTest, NeverIntoOrOutOfIcloud) {
  fs::path container = tmp / "iCloud";
  fs::create_directories(container);
  fs::create_symlink(container, tmp / "raccourci");
  // The host already exists at this point, so the test relies on the variable being read when a
  // command runs.
  EnvGuard icloud{{"VEROLUNE_ICLOUD_ESSAI", container.string()}};
  const std::string into =
      "ce dossier est dans iCloud Drive. Pour mettre tes cours dans iCloud, passe par le bouton « Mettre mes cours "
      "dans iCloud » : il garde la base de révision sur l'appareil, là où iCloud ne peut pas l'abîmer.";
  EXPECT_EQ(err("vault_move_to", {{"parent", container.string()}}), into);
  EXPECT_EQ(err("vault_move_to", {{"parent", (tmp / "raccourci").string()}}), into);
  expect_open_at(root);

  // A vault inside iCloud is refused whatever the target.
  fs::path inside = container / "Verolune";
  // The database is placed outside the container, as for a vault that lives in iCloud.
  install_vault(host, inside, tmp / "appareil" / "verolune.db");
  EXPECT_EQ(err("vault_rename", {{"nom", "Autre"}}),
            "tes cours sont dans iCloud : ce dossier se gère depuis le réglage iCloud");
}

}  // namespace
}  // namespace verolune::test
