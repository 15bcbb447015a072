/*
 * Opens vault folders through the host's commands and compares the answer with what is then on
 * disk: the folders, the database, the remembered path and the grants. An ordinary vault keeps its
 * database in its own folder, while the iCloud cases expect it on the device, with only the course
 * files in the container. Marker rows written beforehand and read back through the host show which
 * database was really installed. Several tests open the same folder twice on one host, because
 * conversion, copying and cleaning must not repeat. The last tests check the path expansion, hash
 * and capability helpers without a host.
 */
#include <gtest/gtest.h>

#include <regex>

#include "vault/finding.hpp"
#include "vault/opening.hpp"
#include "vault/paths.hpp"
#include "vault_fixture.hpp"

using namespace verolune;
using namespace verolune::test;
using nlohmann::json;

namespace {

// Compared word for word after the folder's path, so a change to the message has to be made here
// as well.
const std::string kMissingTail =
    ". Rien n'a été effacé. Si le dossier a été déplacé, renommé, ou vit sur un disque débranché, rebranche-le ou "
    "indique son nouvel emplacement.";

// Reads through the host's own connection rather than the file, so the row returned tells which
// database the opening installed. Table t must exist in it.
json marker_rows(Host& host) { return call(host, "db_query", {{"sql", "SELECT x FROM t"}, {"params", json::array()}}).value; }

}  // namespace

class VaultOpen : public VaultFixture {};

TEST_F(VaultOpen, EmptyFolderBecomesAVaultAndIsGranted) {
  fs::path root = tmp / "Mes cours";
  fs::create_directories(root);
  auto a = open(root);
  ASSERT_TRUE(a.ok) << a.error();
  // The keys in this order are what the pages read.
  EXPECT_EQ(a.text, R"({"root":")" + root.string() + R"(","dbPath":")" + (root / "verolune.db").string() +
                        R"(","created":true,"renamedDocsToCours":false})");
  // The folder started empty, so both course folders and the database come from the opening
  // itself.
  EXPECT_TRUE(fs::is_directory(root / "Cours"));
  EXPECT_TRUE(fs::is_directory(root / "Decks"));
  EXPECT_TRUE(fs::is_regular_file(root / "verolune.db"));
  EXPECT_EQ(read_file(last_vault_file), root.string());
  EXPECT_EQ(call(*host, "vault_current").value, root.string());

  auto dirs = app->allowed_dirs();
  ASSERT_EQ(dirs.size(), 1u);
  EXPECT_EQ(dirs[0].first, root);
  EXPECT_TRUE(dirs[0].second);
  auto caps = app->capabilities();
  ASSERT_EQ(caps.size(), 1u);
  auto cap = json::parse(caps[0]);
  // Lowercase hexadecimal without leading zeros: a hash padded to a fixed width would fail here
  // whenever its first digit is 0.
  EXPECT_TRUE(std::regex_match(cap["identifier"].get<std::string>(), std::regex("coffre-[1-9a-f][0-9a-f]*")));
  EXPECT_EQ(cap["windows"], json({"main", "fenetre-*"}));
  EXPECT_EQ(cap["permissions"],
            json::parse(R"([{"identifier":"opener:allow-open-path","allow":[{"path":")" + root.string() + R"(/**"}]}])"));

  // A second opening reopens the same database; the repeated capability is
  // refused by the framework and nothing is reported.
  auto again = open(root);
  ASSERT_TRUE(again.ok) << again.error();
  // The database made by the first opening is found this time, so the answer changes from true to
  // false while the root stays the same.
  EXPECT_FALSE(again.value["created"].get<bool>());
  EXPECT_EQ(app->capabilities().size(), 1u);
}

TEST_F(VaultOpen, RootsThatAreNotAbsoluteOrMissingAreRefusedAndNothingIsCreated) {
  fs::create_directories(home / "coffre");
  auto tilde = open("~/coffre");
  ASSERT_TRUE(tilde.ok) << tilde.error();
  EXPECT_EQ(tilde.value["root"], (home / "coffre").string());

  // Only "~/" stands for the home folder. A bare "~" or "~\" stays as typed, is therefore not
  // absolute, and is repeated unchanged in the message.
  struct Case {
    std::string root, expected;
  } cases[] = {
      {"~", "emplacement de coffre incomplet : ~"},
      {"~\\coffre", "emplacement de coffre incomplet : ~\\coffre"},
      {"relatif/coffre", "emplacement de coffre incomplet : relatif/coffre"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(*host, "vault_open", {{"root", c.root}}).error(), c.expected);

  // The open vault is the vault found by the search below home; a folder
  // that is nowhere to be found is answered, never made.
  fs::remove_all(home / "coffre");
  fs::path gone = tmp / "disque" / "Verolune";
  auto missing = open(gone);
  EXPECT_EQ(missing.error(), "dossier introuvable : " + gone.string() + kMissingTail);
  EXPECT_FALSE(fs::exists(tmp / "disque"));
  // The failed opening left the earlier vault installed.
  EXPECT_EQ(call(*host, "vault_current").value, (home / "coffre").string());
}

TEST_F(VaultOpen, FolderRenamedOutsideTheProgramIsOpenedWhereItNowIs) {
  fs::path parent = tmp / "etudes";
  // One of the two siblings holds a database and the other does not, so the result cannot depend
  // on the order in which the directory is listed.
  make_database(parent / "PACES 2024" / "verolune.db", "ancien");
  fs::create_directories(parent / "autre sans base");
  auto a = open(parent / "PACES");
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(a.value["root"], (parent / "PACES 2024").string());
  EXPECT_FALSE(a.value["created"].get<bool>());
  EXPECT_EQ(marker_rows(*host), json::parse(R"([{"x":"ancien"}])"));
  // The path remembered is the one found, not the one asked for, so the next start goes straight
  // to the renamed folder.
  EXPECT_EQ(read_file(last_vault_file), (parent / "PACES 2024").string());
  EXPECT_FALSE(fs::exists(parent / "PACES"));
}

TEST_F(VaultOpen, FormerEditionFolderIsConvertedOnceWithItsLogFoldedIn) {
  fs::path root = tmp / "Tressin";
  fs::path db = root / "tressin.db";
  write_file(root / "Documents" / "S1" / "anatomie.pdf", "%PDF");
  {
    // Leave a database whose last change is only in its write-ahead log, as
    // the former edition does when it is stopped abruptly.
    fs::path live = tmp / "live";
    fs::create_directories(live);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((live / "tressin.db").c_str(), &raw), SQLITE_OK);
    // Turning automatic checkpoints off keeps the inserted row in the -wal file; otherwise SQLite
    // could move it into the main file and the test would prove less.
    sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE t(x);"
                      "INSERT INTO t VALUES('du journal');", nullptr, nullptr, nullptr);
    // The copies are taken while the connection is still open: closing the last connection
    // checkpoints the log and deletes it. The -shm file need not be copied, since SQLite rebuilds
    // it from the log.
    fs::copy_file(live / "tressin.db", db);
    fs::copy_file(live / "tressin.db-wal", root / "tressin.db-wal");
    sqlite3_close(raw);
  }
  auto a = open(root);
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_FALSE(a.value["created"].get<bool>());
  EXPECT_TRUE(a.value["renamedDocsToCours"].get<bool>());
  EXPECT_EQ(a.value["dbPath"], (root / "verolune.db").string());
  for (const char* gone : {"tressin.db", "tressin.db-wal", "tressin.db-shm", "Documents"})
    EXPECT_FALSE(fs::exists(root / gone)) << gone;
  EXPECT_EQ(read_file(root / "Cours" / "S1" / "anatomie.pdf"), "%PDF");
  // SQLite finds a log by the name of its database, so renaming tressin.db alone would leave this
  // row behind in tressin.db-wal. Reading it here proves that the log was merged before the new
  // name was used.
  EXPECT_EQ(marker_rows(*host), json::parse(R"([{"x":"du journal"}])"));

  auto again = open(root);
  ASSERT_TRUE(again.ok) << again.error();
  EXPECT_FALSE(again.value["renamedDocsToCours"].get<bool>());
  EXPECT_EQ(marker_rows(*host), json::parse(R"([{"x":"du journal"}])"));
}

// When old and new names exist side by side, the new ones win and the old ones are neither merged
// nor deleted, so no file of the user is overwritten.
TEST_F(VaultOpen, BothDatabasesOrBothCourseFoldersStayAsTheyAre) {
  fs::path root = tmp / "v";
  make_database(root / "verolune.db", "actuel");
  make_database(root / "tressin.db", "ancien");
  write_file(root / "Documents" / "a.pdf", "a");
  write_file(root / "Cours" / "b.pdf", "b");
  auto a = open(root);
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_FALSE(a.value["renamedDocsToCours"].get<bool>());
  EXPECT_TRUE(fs::exists(root / "tressin.db"));
  EXPECT_TRUE(fs::exists(root / "Documents" / "a.pdf"));
  EXPECT_EQ(marker_rows(*host), json::parse(R"([{"x":"actuel"}])"));
}

TEST_F(VaultOpen, FormerDatabaseInUseIsLeftForTheNextTry) {
  fs::path root = tmp / "v";
  fs::create_directories(root);
  sqlite3* other = nullptr;
  // This second connection stays open during the first attempt and is what makes the conversion
  // fail.
  ASSERT_EQ(sqlite3_open((root / "tressin.db").c_str(), &other), SQLITE_OK);
  sqlite3_exec(other, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES('ouvert');", nullptr, nullptr,
               nullptr);
  auto a = open(root);
  // Closed before the checks, so that the retry below finds the database free.
  sqlite3_close(other);
  // A result of 0 from rfind with position 0 means "starts with". The end of the message is the
  // reason for the failure and is not fixed here.
  EXPECT_EQ(a.error().rfind("conversion de tressin.db impossible (base occupée ?) : ", 0), 0u) << a.error();
  EXPECT_TRUE(fs::exists(root / "tressin.db"));
  EXPECT_FALSE(fs::exists(root / "verolune.db"));
  // No vault was opened before, so a failed first opening leaves null rather than a half-installed
  // root.
  EXPECT_EQ(call(*host, "vault_current").value, json(nullptr));

  auto retry = open(root);
  ASSERT_TRUE(retry.ok) << retry.error();
  EXPECT_EQ(marker_rows(*host), json::parse(R"([{"x":"ouvert"}])"));
}

TEST_F(VaultOpen, FolderLeftByAMoveIntoICloudIsRestored) {
  fs::path root = tmp / "v";
  make_database(root / "verolune.db", "x");
  // No Cours folder exists yet, so this copy can take its name back; the Decks copy below cannot,
  // because its name is taken.
  write_file(root / "Cours (ancienne copie, avant iCloud)" / "a.pdf", "a");
  write_file(root / "Decks (ancienne copie, avant iCloud)" / "d" / "deck.json", "{}");
  write_file(root / "Decks" / "garde.txt", "");  // Decks exists: its copy keeps its name
  write_file(root / "Ce dossier n'est plus utilisé par Verolune.txt", "…");
  auto a = open(root);
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(read_file(root / "Cours" / "a.pdf"), "a");
  EXPECT_FALSE(fs::exists(root / "Cours (ancienne copie, avant iCloud)"));
  EXPECT_TRUE(fs::exists(root / "Decks (ancienne copie, avant iCloud)" / "d" / "deck.json"));
  EXPECT_FALSE(fs::exists(root / "Ce dossier n'est plus utilisé par Verolune.txt"));
}

// Declares a temporary folder to be the iCloud container through the environment, so these cases
// run without iCloud. The two paths are computed when the fixture is constructed, which means tmp
// and data must have their values before SetUp runs.
class VaultOpenICloud : public VaultFixture {
 protected:
  fs::path container = tmp / "iCloud";
  fs::path device = data / "app.verolune" / "nuage" / "verolune.db";
  // Held by pointer because the variable must be set after the base SetUp, not at construction. It
  // is released with the fixture, after TearDown.
  std::unique_ptr<EnvGuard> icloud;
  void SetUp() override {
    VaultFixture::SetUp();
    icloud = std::make_unique<EnvGuard>(std::initializer_list<std::pair<std::string, std::optional<std::string>>>{
        {"VEROLUNE_ICLOUD_ESSAI", container.string()}});
  }
};

TEST_F(VaultOpenICloud, DatabasePosedInTheFolderIsCopiedToTheDeviceOnce) {
  make_database(container / "verolune.db", "posée");
  auto a = open(container);
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_FALSE(a.value["created"].get<bool>());
  EXPECT_EQ(a.value["dbPath"], device.string());
  EXPECT_EQ(marker_rows(*host), json::parse(R"([{"x":"posée"}])"));
  // The copy in the folder is left alone, the device database is used.
  call(*host, "db_exec", {{"sql", "UPDATE t SET x = 'appareil'"}, {"params", json::array()}});
  // A second copy from the folder would bring back "posée"; keeping "appareil" shows that an
  // existing device database takes precedence.
  auto again = open(container);
  ASSERT_TRUE(again.ok) << again.error();
  EXPECT_FALSE(again.value["created"].get<bool>());
  EXPECT_EQ(marker_rows(*host), json::parse(R"([{"x":"appareil"}])"));
  EXPECT_TRUE(fs::is_directory(container / "Cours"));
}

TEST_F(VaultOpenICloud, UnreadablePosedDatabaseLeavesNoDeviceDatabase) {
  // The file has a plausible size but no SQLite header, so the failure comes from its content and
  // not from its absence.
  write_file(container / "verolune.db", std::string(4096, 'x'));
  auto a = open(container);
  EXPECT_EQ(a.error(), "reprise de la base posée dans iCloud impossible : file is not a database");
  // An existing device database is preferred at later openings, so a partial copy left here would
  // hide the posed one for good.
  EXPECT_FALSE(fs::exists(device));
  EXPECT_EQ(call(*host, "vault_current").value, json(nullptr));
}

TEST_F(VaultOpenICloud, NoDatabaseAnywhereMakesANewDeviceDatabase) {
  // The vault is a folder below the container, not the container itself, and is still treated as
  // being in iCloud.
  fs::create_directories(container / "Verolune");
  auto a = open(container / "Verolune");
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_TRUE(a.value["created"].get<bool>());
  EXPECT_TRUE(fs::is_regular_file(device));
  EXPECT_FALSE(fs::exists(container / "Verolune" / "verolune.db"));
}

TEST_F(VaultOpenICloud, TestDatabaseSettingReplacesTheDevicePathUnlessEmpty) {
  fs::create_directories(container);
  {
    EnvGuard base{{"VEROLUNE_BASE_ESSAI", (tmp / "essai" / "base.db").string()}};
    auto a = open(container);
    ASSERT_TRUE(a.ok) << a.error();
    EXPECT_EQ(a.value["dbPath"], (tmp / "essai" / "base.db").string());
  }
  // An empty value counts as no setting, so the path falls back to the device database instead of
  // becoming an empty path.
  EnvGuard base{{"VEROLUNE_BASE_ESSAI", ""}};
  auto a = open(container);
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(a.value["dbPath"], device.string());
}

TEST_F(VaultOpen, PoisonedLockKeepsTheVaultOut) {
  fs::path root = tmp / "v";
  fs::create_directories(root);
  host->vault().poison_for_test();
  // The path is remembered although the opening fails, so a recorded last vault does not prove
  // that a vault was opened.
  EXPECT_EQ(open(root).error(), "poisoned lock: another task failed inside");
  // The grants came before the lock, as they do in every opening.
  EXPECT_EQ(read_file(last_vault_file), root.string());
}

TEST_F(VaultOpen, UnresolvedLocalFolderIsAnsweredForEveryVault) {
  // The vault is an ordinary folder that exists, yet the opening fails once the local data folder
  // cannot be worked out. Only the presence of a message is checked, not its wording.
  EnvGuard env2{{"HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}};
  fs::path root = tmp / "v";
  fs::create_directories(root);
  auto a = open(root);
  EXPECT_FALSE(a.ok);
  EXPECT_FALSE(a.error().empty());
  EXPECT_EQ(call(*host, "vault_current").value, json(nullptr));
}

// The relocation of an open vault whose folder has gone.
TEST_F(VaultOpen, RelocationFollowsARenameButNeverMovesToAnotherVault) {
  fs::path parent = tmp / "etudes";
  fs::create_directories(parent / "L2");
  ASSERT_TRUE(open(parent / "L2").ok);
  fs::rename(parent / "L2", parent / "L2 bis");
  // Asking for the root is what triggers the search: the installed folder is gone, so the renamed
  // one is found, then recorded as both the current and the last vault.
  auto root = vault_root_copy(host->vault());
  ASSERT_TRUE(root.ok()) << root.error();
  EXPECT_EQ(*root, parent / "L2 bis");
  EXPECT_EQ(read_file(last_vault_file), (parent / "L2 bis").string());
  EXPECT_EQ(call(*host, "vault_current").value, (parent / "L2 bis").string());

  // The disk goes away; the only vault left beside it is another one.
  make_database(parent / "autre" / "verolune.db", "autre");
  fs::rename(parent / "L2 bis", tmp / "debranche");
  root = vault_root_copy(host->vault());
  ASSERT_TRUE(root.ok()) << root.error();
  // The old root is returned though it no longer exists on disk. Adopting "autre" would silently
  // switch the user to different data.
  EXPECT_EQ(*root, parent / "L2 bis");
  EXPECT_EQ(read_file(last_vault_file), (parent / "L2 bis").string());

  // Back under another name: the same database file, so it is followed.
  fs::rename(tmp / "debranche", parent / "L2 ter");
  fs::remove_all(parent / "autre");
  root = vault_root_copy(host->vault());
  ASSERT_TRUE(root.ok()) << root.error();
  EXPECT_EQ(*root, parent / "L2 ter");
}

TEST(VaultServices, HomePrefixIsExpandedOnlyForTildeSlash) {
  EnvGuard env{{"HOME", "/maison"}};
  EXPECT_EQ(expand_home_prefix("~/Cours/x"), "/maison/Cours/x");
  EXPECT_EQ(expand_home_prefix("~/"), "/maison/");
  for (const char* same : {"~", "~\\x", "/a/~/b", "x~/", ""}) EXPECT_EQ(expand_home_prefix(same), same);
  // With none of these variables set there is no home to insert, and the text comes back unchanged
  // instead of becoming "/x".
  EnvGuard none{{"HOME", std::nullopt}, {"USERPROFILE", std::nullopt}, {"HOMEDRIVE", std::nullopt}};
  EXPECT_EQ(expand_home_prefix("~/x"), "~/x");
}

TEST(VaultServices, CapabilityIdentifierIsAStableSipHashOfTheComponents) {
  // Reference vector of the published SipHash-2-4 (key 00..0f, message 00..0e).
  std::string msg;
  // Built byte by byte because the first byte is zero, which would end a C string at once.
  for (int i = 0; i < 15; ++i) msg.push_back(static_cast<char>(i));
  // The arguments 2 and 4 are the round counts, and the key is read as two little-endian words.
  // Fifteen bytes make one full block of 8 and a remainder of 7, so both paths of the hash are
  // used.
  EXPECT_EQ(siphash(2, 4, 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, msg), 0xa129ca6149be45e5ULL);
  EXPECT_EQ(siphash(2, 4, 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, ""), 0x726fdb47dd0e0e31ULL);

  EXPECT_EQ(vault_capability_identifier("/a/b"), vault_capability_identifier("/a//b/"));
  // Both paths give "abc" once the separators are dropped, so the hash must also depend on where
  // each component ends.
  EXPECT_NE(vault_capability_identifier("/a/bc"), vault_capability_identifier("/ab/c"));
  EXPECT_NE(vault_capability_identifier("/a/b"), vault_capability_identifier("/a/c"));
  // Written from a backslashed root, the path still ends in "/**".
  auto cap = json::parse(vault_capability_json("C:\\Users\\moi\\Verolune"));
  EXPECT_EQ(cap["permissions"][0]["allow"][0]["path"], "C:\\Users\\moi\\Verolune/**");
  EXPECT_EQ(cap.size(), 3u);
}

TEST_F(VaultOpen, CopiesLeftByAnImportThatEndedAbruptlyGoAtTheFirstOpening) {
  fs::path root = tmp / "v";
  for (const char* name : {"collection-1700000000000.sqlite", "collection-1700000000000.sqlite-wal"})
    write_file(root / ".import" / name, "reste");
  // Does not have the name of an import copy, so the cleaning has to leave it even though it sits
  // in the same folder.
  write_file(root / ".import" / "a-moi.txt", "gardé");
  ASSERT_TRUE(open(root).ok);
  EXPECT_FALSE(fs::exists(root / ".import" / "collection-1700000000000.sqlite"));
  EXPECT_FALSE(fs::exists(root / ".import" / "collection-1700000000000.sqlite-wal"));
  EXPECT_EQ(read_file(root / ".import" / "a-moi.txt"), "gardé");

  // Opened again by another window of this program, whose import may be
  // under way: its copy stays.
  write_file(root / ".import" / "collection-1700000000001.sqlite", "en cours");
  ASSERT_TRUE(open(root).ok);
  EXPECT_TRUE(fs::exists(root / ".import" / "collection-1700000000001.sqlite"));
}

TEST_F(VaultOpenICloud, OnlyOldImportCopiesGoInICloudWhereAnotherComputerMayBeImporting) {
  fs::create_directories(container);
  write_file(container / ".import" / "collection-1.sqlite", "ancien");
  write_file(container / ".import" / "collection-2.sqlite", "récent");
  // The date is set back two hours instead of waiting. The other copy has just been written, so
  // the age limit lies somewhere between the two and its exact value is not fixed here.
  fs::last_write_time(container / ".import" / "collection-1.sqlite",
                      fs::file_time_type::clock::now() - std::chrono::hours(2));
  ASSERT_TRUE(open(container).ok);
  EXPECT_FALSE(fs::exists(container / ".import" / "collection-1.sqlite"));
  EXPECT_TRUE(fs::exists(container / ".import" / "collection-2.sqlite"));
}
