// The iCloud state, and moving the vault's course files into the container.
#include <sqlite3.h>

#include <set>

#include "host_fixture.hpp"
#include "vault/icloud_activation.hpp"

namespace verolune::test {
namespace {

using nlohmann::json;

// Compared whole with the command's answer, so rewording the refusal means changing it here as
// well.
const std::string kNoContainer =
    "iCloud n'est pas disponible. Vérifie que tu es connecté à iCloud et qu'iCloud Drive est activé pour Verolune "
    "(Réglages > ton nom > iCloud).";

class IcloudTest : public HostTest {
 protected:
  // Members are built in the order written, so tmp and the three paths must stay above env, whose
  // values are made from them. As the last member, env is also destroyed first, while the scratch
  // folder still stands.
  TempDir tmp;
  fs::path root = tmp / "coffre";
  fs::path container = tmp / "iCloud";
  fs::path device_db = tmp / "appareil" / "nuage" / "verolune.db";
  EnvGuard env{{"VEROLUNE_ICLOUD_ESSAI", container.string()},
               {"VEROLUNE_BASE_ESSAI", device_db.string()},
               {"XDG_CONFIG_HOME", (tmp / "config").string()},
               {"XDG_DATA_HOME", (tmp / "data").string()}};

  // Kept out of SetUp because some tests need a host with no vault open. The single row tells the
  // vault's own database apart from any other one that a later query might reach.
  void open_vault_with_rows() {
    install_vault(host, root);
    ok("db_exec", {{"sql", "CREATE TABLE notes(id TEXT PRIMARY KEY, texte TEXT)"}, {"params", json::array()}});
    ok("db_exec", {{"sql", "INSERT INTO notes VALUES ('n1', 'du coffre')"}, {"params", json::array()}});
  }
};

TEST_F(IcloudTest, StateWithAndWithoutContainer) {
  {
    EnvGuard none{{"VEROLUNE_ICLOUD_ESSAI", ""}};
    // The reply is compared as text, so the order of its fields counts too, and a container that
    // is not there shows as null instead of being left out.
    EXPECT_EQ(call("icloud_etat").text, R"({"disponible":false,"conteneur":null,"actif":false,"donneesPresentes":false})");
  }
  EXPECT_EQ(call("icloud_etat").text,
            R"({"disponible":true,"conteneur":")" + container.string() + R"(","actif":false,"donneesPresentes":false})");
  // The folders down to the journal now exist, but with nothing more than a .DS_Store in them the
  // container still reports no data. A single course file then turns the answer to true.
  write_file(container / ".verolune/journal/.DS_Store", "");
  EXPECT_EQ(ok("icloud_etat")["donneesPresentes"], false);
  write_file(container / "Cours" / "a.pdf", "x");
  EXPECT_EQ(ok("icloud_etat")["donneesPresentes"], true);
  // The state is active only after the container itself has been opened as the vault; having a
  // container with data in it was not enough on the lines above.
  install_vault(host, container, device_db);
  EXPECT_EQ(ok("icloud_etat")["actif"], true);
}

TEST_F(IcloudTest, RefusedWithoutContainerOrVault) {
  {
    EnvGuard none{{"VEROLUNE_ICLOUD_ESSAI", std::nullopt}};
    EXPECT_EQ(err("icloud_activer"), kNoContainer);
  }
  EXPECT_FALSE(fs::exists(container));
  // The container is available this time, so the refusal comes from the vault check. The folder
  // did not exist one line earlier and does afterwards: it is made before the vault is looked for.
  EXPECT_EQ(err("icloud_activer", {{"exclure", nullptr}}), "vault non ouvert");
  EXPECT_TRUE(fs::is_directory(container));
}

TEST_F(IcloudTest, MovesCourseFilesAndMarksTheOldFolder) {
  open_vault_with_rows();
  write_file(root / "Cours" / "a.pdf", std::string(10, 'a'));
  // Cours and Documents both end up in the container's Cours, so this file meets the a.pdf that
  // came from Cours. The one from Cours is kept, and this one is counted in dejaLa.
  write_file(root / "Documents" / "a.pdf", "doublon");
  write_file(root / "Documents" / "b.pdf", std::string(5, 'b'));
  write_file(root / "Decks" / ".x", "caché");
  // Two files are copied, a.pdf with 10 bytes and b.pdf with 5, which gives 15. The second a.pdf
  // is the one under dejaLa, and the hidden .x appears in neither count.
  EXPECT_EQ(call("icloud_activer").text, R"({"root":")" + container.string() + R"(","fichiers":2,"octets":15,"dejaLa":1})");
  EXPECT_EQ(read_file(container / "Cours" / "a.pdf"), std::string(10, 'a'));
  EXPECT_EQ(read_file(container / "Cours" / "b.pdf"), std::string(5, 'b'));
  // The hidden file was not copied, yet its folder was still made in the container.
  EXPECT_TRUE(fs::is_empty(container / "Decks"));
  EXPECT_TRUE(fs::is_directory(container / ".verolune/journal"));
  // The database does not travel with the course files; it goes to device_db, which is checked
  // further down.
  EXPECT_FALSE(fs::exists(container / "verolune.db"));

  // The old folder: its folders under their old names, the notice, its database.
  for (const char* n : {"Cours", "Documents", "Decks"}) {
    EXPECT_FALSE(fs::exists(root / n)) << n;
    EXPECT_TRUE(fs::is_directory(root / (std::string(n) + " (ancienne copie, avant iCloud)"))) << n;
  }
  std::string notice = read_file(root / "Ce dossier n'est plus utilisé par Verolune.txt");
  // The size is in bytes, not characters: in UTF-8 each accented letter and each guillemet takes
  // two. A change of line ends or of a single accent shows up here.
  EXPECT_EQ(notice.size(), 408u);
  EXPECT_EQ(notice,
            "Tes cours ont été mis dans iCloud : Verolune travaille maintenant dans\n"
            "« iCloud Drive > Verolune », qui reste disponible hors connexion.\n"
            "\n"
            "Ce dossier-ci est une sauvegarde de ce que tu avais avant. Il ne reçoit\n"
            "plus aucune modification, et ce que tu y ajoutes n'apparaîtra pas dans\n"
            "l'application. Pour ajouter un cours, dépose-le dans « iCloud Drive >\n"
            "Verolune », ou importe-le depuis l'application.\n");
  // The old folder keeps its own database, which is what lets it be opened again later with its
  // rows.
  EXPECT_TRUE(fs::exists(root / "verolune.db"));

  // The container is the open vault now, its database on the device.
  EXPECT_EQ(ok("vault_current"), container.string());
  EXPECT_TRUE(fs::is_regular_file(device_db));
  // The row put in before the move is read through the newly opened vault, so the device database
  // was filled from the old one and not started empty.
  EXPECT_EQ(ok("db_query", {{"sql", "SELECT texte FROM notes"}, {"params", json::array()}}),
            json::parse(R"([{"texte":"du coffre"}])"));
  EXPECT_EQ(ok("icloud_etat")["actif"], true);
  // The remembered vault is written under XDG_CONFIG_HOME, which the fixture points into tmp. It
  // must name the container, not the old folder.
  EXPECT_EQ(read_file(tmp / "config" / "app.verolune" / "dernier-coffre.txt"), container.string());

  // Again: already in iCloud, nothing changes.
  auto before = fs::last_write_time(device_db);
  // The second call counts nothing, not even the files it put there itself as already present. The
  // unchanged time of the device database shows that it was not copied over a second time, which
  // would have lost later edits.
  EXPECT_EQ(call("icloud_activer").text, R"({"root":")" + container.string() + R"(","fichiers":0,"octets":0,"dejaLa":0})");
  EXPECT_EQ(fs::last_write_time(device_db), before);
}

// The library tells a file edited outside by its time: the files put into
// iCloud keep theirs, so that none reads as edited after the move.
TEST_F(IcloudTest, CopiesKeepTheFilesTimes) {
  open_vault_with_rows();
  write_file(root / "Cours" / "Anatomie" / "a.pdf", "a");
  write_file(root / "Documents" / "b.pdf", "b");
  write_file(root / "Decks" / "d1" / "deck.json", "{}");
  // The odd nanoseconds are there on purpose: a copy that kept whole seconds only would pass with
  // a round time and fail with this one.
  set_modified_time(root / "Cours" / "Anatomie" / "a.pdf", 1700000000, 123456789);
  set_modified_time(root / "Documents" / "b.pdf", 1650000000, 42);
  set_modified_time(root / "Decks" / "d1" / "deck.json", 1600000000, 5);
  ok("icloud_activer");
  using Time = std::pair<long long, long>;
  EXPECT_EQ(modified_time(container / "Cours" / "Anatomie" / "a.pdf"), (Time{1700000000, 123456789}));
  // This file changed folder on the way, from Documents to Cours, and still keeps its time.
  EXPECT_EQ(modified_time(container / "Cours" / "b.pdf"), (Time{1650000000, 42}));
  EXPECT_EQ(modified_time(container / "Decks" / "d1" / "deck.json"), (Time{1600000000, 5}));
  json scan = ok("vault_scan", {{"rel", "Cours"}});
  // Gathered in a set, so the test does not depend on the order in which the scan returns the
  // files. The scan gives whole seconds, hence 1700000000 without the nanoseconds set above.
  std::set<std::pair<std::string, std::uint64_t>> seen;
  for (const auto& e : scan) seen.insert({e["rel"].get<std::string>(), e["modified"].get<std::uint64_t>()});
  EXPECT_EQ(seen, (std::set<std::pair<std::string, std::uint64_t>>{{"Cours/Anatomie/a.pdf", 1700000000},
                                                                   {"Cours/b.pdf", 1650000000}}));
}

TEST_F(IcloudTest, ExclusionsAndWhatIsAlreadyThere) {
  open_vault_with_rows();
  write_file(root / "Cours" / "a.pdf", "a");
  write_file(root / "Cours" / "c.pdf", "c");
  write_file(root / "Cours" / "d.pdf", "d");
  write_file(root / "Decks" / "deck" / "deck.json", "{}");
  // Its content differs from the vault's c.pdf, so that an overwrite would be noticed.
  write_file(container / "Cours" / "c.pdf", "déjà là");
  // A placeholder stands for d.pdf, which iCloud holds but has not brought down yet. It must count
  // as already there, or the copy would put a second d.pdf beside it.
  write_file(container / "Cours" / ".d.pdf.icloud", "");
  // Takes the name that Cours would be given when it is set aside.
  fs::create_directories(root / "Cours (ancienne copie, avant iCloud)");
  // An exclusion may name one file or a whole folder. The last two point outside the vault, and
  // the command still succeeds with them in the list.
  json got = ok("icloud_activer", {{"exclure", {"Cours/a.pdf", "Decks", "../x", "/etc"}}});
  EXPECT_EQ(got["fichiers"], 0);
  // These are c.pdf, present as a file, and d.pdf, present as a placeholder. The excluded a.pdf is
  // not among them.
  EXPECT_EQ(got["dejaLa"], 2);
  EXPECT_FALSE(fs::exists(container / "Cours" / "a.pdf"));
  EXPECT_EQ(read_file(container / "Cours" / "c.pdf"), "déjà là");
  EXPECT_FALSE(fs::exists(container / "Cours" / "d.pdf"));
  // Excluding Decks keeps its content out, but the empty folder is made all the same, and the old
  // one is still renamed below.
  EXPECT_TRUE(fs::is_empty(container / "Decks"));
  // The earlier set-aside keeps its name, and so does Cours.
  EXPECT_TRUE(fs::is_directory(root / "Cours"));
  EXPECT_TRUE(fs::is_directory(root / "Decks (ancienne copie, avant iCloud)"));
}

TEST_F(IcloudTest, NoNoticeWhenNothingWasRenamed) {
  open_vault_with_rows();
  ok("icloud_activer");
  EXPECT_FALSE(fs::exists(root / "Ce dossier n'est plus utilisé par Verolune.txt"));
}

TEST_F(IcloudTest, ContainerInsideTheCopiedFoldersIsRefused) {
  open_vault_with_rows();
  write_file(root / "Cours" / "a.pdf", "a");
  // Cours is one of the folders being copied, so a container inside it would be copied into itself
  // over and over.
  fs::path inner = root / "Cours" / "nuage";
  // Replaces the fixture's container for the rest of this test.
  EnvGuard in{{"VEROLUNE_ICLOUD_ESSAI", inner.string()}};
  EXPECT_EQ(err("icloud_activer"), "le dossier iCloud " + inner.string() + " est à l'intérieur de " +
                                       (root / "Cours").string() +
                                       " : la copie s'y recopierait sans fin. Choisis un dossier iCloud hors du coffre.");
  // The refusal comes before anything is switched: the old vault is still open, and no device
  // database was begun.
  EXPECT_EQ(ok("vault_current"), root.string());
  EXPECT_FALSE(fs::exists(device_db));
}

TEST_F(IcloudTest, VaultReachedThroughALinkIntoTheContainerIsAlreadyThere) {
  fs::create_directories(container / "Verolune");
  fs::create_symlink(container / "Verolune", tmp / "raccourci");
  // The vault is opened by the path of the link, which shares no beginning with the container's
  // path. Comparing the two as plain text would miss that one leads into the other.
  install_vault(host, tmp / "raccourci");
  EXPECT_EQ(ok("icloud_activer")["fichiers"], 0);
  // The vault stays open under the link's own path; it is not replaced by the resolved one.
  EXPECT_EQ(ok("vault_current"), (tmp / "raccourci").string());
  EXPECT_FALSE(fs::exists(device_db));
}

// An earlier device database: what its log still holds stays with it, and no
// earlier set-aside is replaced.
class SetAsideTest : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path db = tmp / "verolune.db";

  // Returns void because ASSERT macros need it. A failure here leaves this helper only, and the
  // test goes on with its next line.
  static void exec(sqlite3* c, const char* sql) { ASSERT_EQ(sqlite3_exec(c, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  // Answers -1 when the table cannot be read, which keeps a broken or absent file distinct from an
  // empty table. Opening read-only also prevents SQLite from creating the file when it is not
  // there.
  static long long count(const fs::path& file) {
    sqlite3* c = nullptr;
    sqlite3_open_v2(file.c_str(), &c, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    long long n = -1;
    // If the statement cannot be prepared, st stays null, and finalizing a null statement does
    // nothing.
    if (sqlite3_prepare_v2(c, "SELECT count(*) FROM t", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(c);
    return n;
  }
};

TEST_F(SetAsideTest, LogFoldedInAndCompanionsMoved) {
  // This connection stays open across the set-aside. Closing the last connection would fold the
  // log in and delete it, leaving nothing for the function under test to do.
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &holder), SQLITE_OK);
  // With automatic checkpoints off, the rows stay in the log until someone folds them in.
  exec(holder, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE t(x);");
  exec(holder, "INSERT INTO t VALUES (1),(2),(3)");
  ASSERT_TRUE(fs::exists(tmp / "verolune.db-wal"));
  // Occupies the first name for the time 1000, so the database has to take the one ending in -2.
  write_file(tmp / "verolune-avant-1000.db", "earlier set-aside");

  ASSERT_TRUE(set_aside_device_database(db, 1000));
  EXPECT_EQ(read_file(tmp / "verolune-avant-1000.db"), "earlier set-aside");
  fs::path aside = tmp / "verolune-avant-1000-2.db";
  // All three old names must be free, since a fresh database will be made there and SQLite would
  // take a leftover log for its own.
  EXPECT_FALSE(fs::exists(db));
  EXPECT_FALSE(fs::exists(tmp / "verolune.db-wal"));
  EXPECT_FALSE(fs::exists(tmp / "verolune.db-shm"));
  // The rows written to the log are in the set-aside file itself.
  sqlite3_close(holder);
  EXPECT_EQ(count(aside), 3);

  // A third set-aside within the same second takes the next name.
  write_file(db, "x");
  // The file is no database this time, and it is moved under its new name all the same.
  ASSERT_TRUE(set_aside_device_database(db, 1000));
  EXPECT_EQ(read_file(tmp / "verolune-avant-1000-3.db"), "x");
  EXPECT_EQ(set_aside_database_name(0), "verolune-avant-0.db");
}

TEST_F(SetAsideTest, CompanionsThatStayBehindGoAlong) {
  // Not a database at all: nothing to fold in, but the companions must not
  // stay where a fresh copy will be made.
  write_file(db, "garbage");
  write_file(tmp / "verolune.db-wal", "log");
  write_file(tmp / "verolune.db-shm", "shm");
  ASSERT_TRUE(set_aside_device_database(db, 7));
  EXPECT_EQ(read_file(tmp / "verolune-avant-7.db"), "garbage");
  // The suffix comes after the whole new name because SQLite looks for a log under the database's
  // name plus -wal. Moved this way, the three files still belong together.
  EXPECT_EQ(read_file(tmp / "verolune-avant-7.db-wal"), "log");
  EXPECT_EQ(read_file(tmp / "verolune-avant-7.db-shm"), "shm");
  // The set-aside trio is all that is left.
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp.path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"verolune-avant-7.db", "verolune-avant-7.db-shm", "verolune-avant-7.db-wal"}));
  // Nothing there: nothing to do.
  EXPECT_TRUE(set_aside_device_database(db, 8));
  // A database that is not there counts as success, and no file is made under the name for 8.
  EXPECT_FALSE(fs::exists(tmp / "verolune-avant-8.db"));
}

TEST_F(IcloudTest, EarlierDeviceDatabaseIsSetAsideBeforeTheCopy) {
  open_vault_with_rows();
  fs::create_directories(device_db.parent_path());
  sqlite3* old = nullptr;
  ASSERT_EQ(sqlite3_open(device_db.c_str(), &old), SQLITE_OK);
  // The earlier database also has a notes table, with a different row, and its log is kept busy by
  // the open connection. Rows from it would show up in the query below if the two were mixed.
  ASSERT_EQ(sqlite3_exec(old,
                         "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE notes(id, texte);"
                         "INSERT INTO notes VALUES ('vieux', 'ancienne base');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ok("icloud_activer");
  sqlite3_close(old);
  // The fresh copy holds the vault's rows only; the old rows are set aside.
  EXPECT_EQ(ok("db_query", {{"sql", "SELECT id FROM notes"}, {"params", json::array()}}), json::parse(R"([{"id":"n1"}])"));
  int set_aside = 0;
  // The name depends on the time of the call, so only its beginning and ending are tested. A
  // companion such as one ending in .db-wal has another extension and is not counted.
  for (const auto& e : fs::directory_iterator(device_db.parent_path()))
    if (e.path().filename().string().rfind("verolune-avant-", 0) == 0 && e.path().extension() == ".db") ++set_aside;
  EXPECT_EQ(set_aside, 1);
}

TEST_F(IcloudTest, OpeningTheOldFolderOutsideIcloudUndoesTheMarks) {
  open_vault_with_rows();
  write_file(root / "Cours" / "a.pdf", "a");
  write_file(root / "Decks" / "d" / "deck.json", "{}");
  ok("icloud_activer");
  ASSERT_TRUE(fs::exists(root / "Ce dossier n'est plus utilisé par Verolune.txt"));
  // Laid over the fixture's guard: with no container set, the old folder can be opened as an
  // ordinary vault again.
  EnvGuard away{{"VEROLUNE_ICLOUD_ESSAI", std::nullopt}};
  ok("vault_open", {{"root", root.string()}});
  // The file is back under the plain Cours, so the folder was renamed back and not merely read
  // under its longer name.
  EXPECT_EQ(read_file(root / "Cours" / "a.pdf"), "a");
  EXPECT_TRUE(fs::exists(root / "Decks" / "d" / "deck.json"));
  EXPECT_FALSE(fs::exists(root / "Cours (ancienne copie, avant iCloud)"));
  EXPECT_FALSE(fs::exists(root / "Ce dossier n'est plus utilisé par Verolune.txt"));
  // This is the old folder's own database, left in place by the move.
  EXPECT_EQ(ok("db_query", {{"sql", "SELECT texte FROM notes"}, {"params", json::array()}}),
            json::parse(R"([{"texte":"du coffre"}])"));
}

}  // namespace
}  // namespace verolune::test
