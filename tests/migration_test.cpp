// Copying the vault into another folder, and switching to the copy.
#include "host_fixture.hpp"
#include "vault/migration.hpp"

namespace verolune::test {
namespace {

using nlohmann::json;

// Adds nothing to the inherited fixture, which supplies the open vault at root, the tmp folder
// around it and the ok, err and call helpers used below.
class MigrationTest : public VaultWithRowTest {};

// A target is judged by where it leads as well as by its spelling, so doubled slashes, dots and
// links to the vault all count as the same folder. The accepted coffre-2 shares root's leading
// text without being inside it, so comparing plain string prefixes would refuse it wrongly.
TEST(CheckNewVaultFolder, AsWrittenAndResolved) {
  TempDir tmp;
  fs::path root = tmp / "coffre";
  fs::create_directories(root / "Cours");
  fs::create_symlink(root, tmp / "lien-coffre");
  fs::create_symlink(root / "Cours", tmp / "lien-cours");
  // Written, this path lies inside root; resolved, it is the parent of root. The expected answer
  // is the one for a containing folder, so the resolved location decides.
  fs::create_symlink(tmp.path(), root / "Cours" / "lien-parent");
  const std::string same = "c'est déjà le dossier utilisé";
  const std::string inside = "le nouveau dossier ne peut pas être à l'intérieur de l'actuel";
  const std::string contains = "le nouveau dossier ne peut pas contenir l'actuel";
  struct Case {
    fs::path target;
    std::string answer;  // empty: accepted
  } cases[] = {
      {root, same},
      {root.string() + "//", same},
      {root / "." / "", same},
      {tmp / "lien-coffre", same},
      {tmp / "coffre" / ".." / "coffre", same},
      {root / "Cours" / "neuf", inside},
      {tmp / "lien-cours" / "neuf", inside},
      {tmp.path(), contains},
      {root / "Cours" / "lien-parent", contains},
      {tmp / "ailleurs", ""},
      {tmp / "coffre-2", ""},
  };
  for (const auto& c : cases) {
    Status s = check_new_vault_folder(root, c.target);
    // An accepted target is turned into an empty string, which lets one comparison check both
    // outcomes.
    EXPECT_EQ(s ? std::string() : s.error(), c.answer) << c.target;
  }
}

TEST_F(MigrationTest, RefusalsCreateNothing) {
  // An empty file under the former database name is enough to make the folder count as a vault.
  write_file(tmp / "ancien" / "tressin.db", "");
  EXPECT_EQ(err("vault_migrate", {{"to", (root / "Cours" / "x").string()}}),
            "le nouveau dossier ne peut pas être à l'intérieur de l'actuel");
  EXPECT_FALSE(fs::exists(root / "Cours" / "x"));
  EXPECT_EQ(err("vault_migrate", {{"to", (tmp / "ancien").string()}}),
            "ce dossier contient déjà un coffre Verolune. Choisis un dossier vide ou neuf : fusionner deux bases "
            "n'est pas possible sans risquer des doublons.");
  // A plain file in the target's place passes the vault checks and fails at the making of the
  // folder, hence the system's own error text.
  write_file(tmp / "fichier", "x");
  EXPECT_EQ(err("vault_migrate", {{"to", (tmp / "fichier").string()}}), "File exists (os error 17)");
  EXPECT_EQ(ok("vault_current"), root.string());
  EXPECT_TRUE(row_kept());
}

TEST_F(MigrationTest, CopiesDatabaseAndContentFoldersThenSwitches) {
  write_file(root / "Cours" / "a.pdf", std::string(10, 'a'));
  write_file(root / "Cours" / ".cache", std::string(20, 'b'));
  write_file(root / "Decks" / "d1" / "deck.json", std::string(30, 'c'));
  // An empty folder must reach the copy too, though it adds nothing to the file count below.
  fs::create_directories(root / "Decks" / "vide");
  write_file(root / "_Images" / "i.png", "not copied");
  fs::path target = tmp / "nouveau" / "profond" / "coffre";
  Answer got = call("vault_migrate", {{"to", target.string()}});
  // Measured on the copy, before the INSERT further down can change its size.
  std::uint64_t db_size = fs::file_size(target / "verolune.db");
  // The 4 files are the database, a.pdf, .cache and deck.json; the bytes are the database's size
  // plus 10 + 20 + 30 = 60. The raw text is compared, so the order of the keys is fixed as well.
  EXPECT_EQ(got.text, R"({"root":")" + target.string() + R"(","dbPath":")" + (target / "verolune.db").string() +
                          R"(","files":4,"bytes":)" + std::to_string(db_size + 60) + "}");
  EXPECT_EQ(read_file(target / "Cours" / ".cache"), std::string(20, 'b'));
  EXPECT_TRUE(fs::is_directory(target / "Decks" / "vide"));
  EXPECT_FALSE(fs::exists(target / "Documents"));
  EXPECT_FALSE(fs::exists(target / "_Images"));
  // The copy is the open vault now; the old folder keeps everything.
  EXPECT_EQ(ok("vault_current"), target.string());
  EXPECT_TRUE(row_kept());
  sql("INSERT INTO notes VALUES ('n2', 'neuf')");
  EXPECT_TRUE(fs::exists(root / "Cours" / "a.pdf"));
  EXPECT_TRUE(fs::exists(root / "verolune.db"));
}

// The library tells a file edited outside by its time: the copy keeps each
// file's (a link's target's for a link), so that nothing reads as edited.
TEST_F(MigrationTest, CopiesKeepTheFilesTimes) {
  write_file(root / "Cours" / "Anatomie" / "a.pdf", "a");
  write_file(root / "Decks" / "d1" / "deck.json", "{}");
  write_file(tmp / "dehors.pdf", "lien");
  fs::create_directories(root / "Documents");
  fs::create_symlink(tmp / "dehors.pdf", root / "Documents" / "lien.pdf");
  set_modified_time(root / "Cours" / "Anatomie" / "a.pdf", 1700000000, 123456789);
  // Five nanoseconds would vanish if the copy rounded times to microseconds.
  set_modified_time(root / "Decks" / "d1" / "deck.json", 1600000000, 5);
  set_modified_time(tmp / "dehors.pdf", 1500000000, 0);
  // Taken before the migration, because the same call afterwards reads the new folder.
  json before = ok("vault_scan", {{"rel", "Cours"}});
  fs::path target = tmp / "nouveau";
  ok("vault_migrate", {{"to", target.string()}});
  using Time = std::pair<long long, long>;
  EXPECT_EQ(modified_time(target / "Cours" / "Anatomie" / "a.pdf"), (Time{1700000000, 123456789}));
  EXPECT_EQ(modified_time(target / "Decks" / "d1" / "deck.json"), (Time{1600000000, 5}));
  EXPECT_EQ(modified_time(target / "Documents" / "lien.pdf"), (Time{1500000000, 0}));
  // What the library reads of the new folder is what it knew of the old one.
  EXPECT_EQ(ok("vault_current"), target.string());
  EXPECT_EQ(ok("vault_scan", {{"rel", "Cours"}}), before);
}

TEST_F(MigrationTest, HomePrefixIsExpanded) {
  EnvGuard home{{"HOME", (tmp / "maison").string()}};
  fs::create_directories(tmp / "maison");
  json got = ok("vault_migrate", {{"to", "~/Verolune"}});
  // The answer carries the expanded path, not the text with the tilde that was sent.
  EXPECT_EQ(got["root"], (tmp / "maison" / "Verolune").string());
  EXPECT_TRUE(fs::is_regular_file(tmp / "maison" / "Verolune" / "verolune.db"));
}

TEST_F(MigrationTest, FailedFileCopyKeepsTheOldVault) {
  write_file(root / "Cours" / "a.pdf", "a");
  fs::create_directories(root / "Decks");
  // A link to nothing makes the copy fail midway: the database and Cours are already in the target
  // by then.
  fs::create_symlink(tmp / "nulle-part", root / "Decks" / "casse.json");
  fs::path target = tmp / "nouveau";
  EXPECT_EQ(err("vault_migrate", {{"to", target.string()}}),
            "copie de " + (root / "Decks" / "casse.json").string() + " : No such file or directory (os error 2)");
  // The switch depends on a complete copy, so the old vault stays open while the partial copy is
  // left in the target.
  EXPECT_EQ(ok("vault_current"), root.string());
  EXPECT_TRUE(fs::exists(target / "verolune.db"));
  EXPECT_TRUE(fs::exists(target / "Cours" / "a.pdf"));
  EXPECT_FALSE(fs::exists(target / "Decks" / "casse.json"));
}

TEST_F(MigrationTest, NeverIntoIcloud) {
  fs::path container = tmp / "iCloud";
  EnvGuard icloud{{"VEROLUNE_ICLOUD_ESSAI", container.string()}};
  // rfind with position 0 tests that the message starts with this sentence, whatever follows it.
  EXPECT_EQ(err("vault_migrate", {{"to", (container / "V").string()}}).rfind("ce dossier est dans iCloud Drive.", 0), 0u);
  // The refusal has to come before any folder is made.
  EXPECT_FALSE(fs::exists(container));
}

}  // namespace
}  // namespace verolune::test
