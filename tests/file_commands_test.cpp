/*
 * Drives the file commands on a real folder and checks both the answers and what is left on disk.
 * Each test opens a vault in a scratch folder, prepares files directly, calls commands with paths
 * relative to the root, then looks at the disk again. Refused calls matter as much as successful
 * ones, as they must leave existing files untouched and no stray ones behind. Several tests open a
 * second vault or move the root while it is open, so later commands depend on which root the host
 * then holds.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "vault/file_commands.hpp"
#include "vault_fixture.hpp"

using namespace verolune;
using namespace verolune::test;
using nlohmann::json;

class FileCommands : public VaultFixture {
 protected:
  // tmp belongs to the base class and so is already built when this initializer uses it.
  fs::path root = tmp / "coffre";
  void SetUp() override {
    // The base prepares the host first, and the folder has to exist before it is opened. A failed
    // ASSERT in SetUp makes googletest skip the test body.
    VaultFixture::SetUp();
    fs::create_directories(root);
    auto a = open(root);
    ASSERT_TRUE(a.ok) << a.error();
  }
  Answer cmd(const std::string& name, json args) { return call(*host, name, std::move(args)); }
  // For calls meant to succeed; cmd is for those whose error is examined. EXPECT is used because
  // ASSERT cannot stand in a function that returns a value. On failure the test goes on with
  // whatever value came back.
  json ok(const std::string& name, json args) {
    auto a = cmd(name, std::move(args));
    EXPECT_TRUE(a.ok) << name << ": " << a.error();
    return a.value;
  }
  json list(const std::string& rel) { return ok("vault_list", {{"rel", rel}}); }
  // Shows dot files and leftovers that vault_list would hide. Sorted because directory iteration
  // has no fixed order.
  std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(FileCommands, TheRootItselfIsNeverATargetToRemoveOrWrite) {
  write_file(root / "Cours" / "a.pdf", "a");
  const std::string text = "le dossier du coffre lui-même ne peut pas être visé : ";
  const std::pair<const char*, json> calls[] = {
      {"vault_remove", {{"rel", ""}}},
      {"vault_remove", {{"rel", "./"}}},
      {"vault_write", {{"rel", ""}, {"bytes", {1, 2}}}},
      {"vault_write_text", {{"rel", "."}, {"text", "x"}}},
      {"vault_move", {{"from", "Cours/a.pdf"}, {"to", "/."}}},  // refused as absolute first
      {"vault_move", {{"from", "Cours/a.pdf"}, {"to", "."}}},
  };
  // Matched to the calls by position. The message ends with the path as it was sent, so "./" is
  // not shortened and the empty path adds nothing.
  const std::string expected[] = {text, text + "./", text, text + ".", "chemin absolu refusé : /.", text + "."};
  for (std::size_t i = 0; i < std::size(calls); ++i)
    EXPECT_EQ(cmd(calls[i].first, calls[i].second).error(), expected[i]) << i;
  // A write aimed at the root would put its temporary file beside it, as coffre.tmp.part, so the
  // parent folder is checked too.
  EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"coffre", "config", "home"}));
  EXPECT_EQ(read_file(root / "Cours" / "a.pdf"), "a");
  EXPECT_TRUE(fs::exists(root / "verolune.db"));
  EXPECT_EQ(ok("db_query", {{"sql", "SELECT 1 AS un"}, {"params", json::array()}}), json::parse(R"([{"un":1}])"));
  // Paths outside the vault are refused as they are everywhere.
  EXPECT_EQ(cmd("vault_read", {{"rel", "../config/x"}}).error(), "remontée de dossier refusée : ../config/x");
  // Naming the root is allowed; only changing it is refused.
  EXPECT_EQ(ok("vault_path", {{"rel", ""}}), root.string());
}

TEST_F(FileCommands, WritesGoThroughATemporaryFileAndLeaveNoneBehind) {
  // With an extension, .part is added after it; without one, .tmp.part is added. A leading dot
  // alone makes no extension, so .bashrc counts as having none, while ..x has the extension .x. An
  // extension that is not valid UTF-8 is replaced by tmp.
  const std::pair<fs::path, fs::path> names[] = {
      {"/v/notes.pdf", "/v/notes.pdf.part"}, {"/v/notes", "/v/notes.tmp.part"},
      {"/v/.bashrc", "/v/.bashrc.tmp.part"}, {"/v/a.b.c", "/v/a.b.c.part"},
      {"/v/..x", "/v/..x.part"},             {"/v/x.\xff", "/v/x.tmp.part"},
  };
  for (const auto& [target, part] : names) EXPECT_EQ(temporary_write_path(target), part) << target;

  // The folders a and b do not exist yet and are made on the way. The answer is the absolute path.
  EXPECT_EQ(ok("vault_write", {{"rel", "a/b/c.txt"}, {"bytes", {104, 105}}}), (root / "a/b/c.txt").string());
  EXPECT_EQ(read_file(root / "a/b/c.txt"), "hi");
  // Backslashes are taken as separators, so this overwrites the same c.txt rather than making a
  // file with backslashes in its name.
  EXPECT_EQ(ok("vault_write_text", {{"rel", "a\\b\\c.txt"}, {"text", "écrasé"}}), (root / "a/b/c.txt").string());
  EXPECT_EQ(read_file(root / "a/b/c.txt"), "écrasé");
  EXPECT_EQ(names_in(root / "a/b"), std::vector<std::string>{"c.txt"});

  // A write that cannot land (a folder holds the name) leaves the folder as
  // it was and no temporary file.
  write_file(root / "Cours" / "S1" / "x.pdf", "x");
  auto onto_folder = cmd("vault_write_text", {{"rel", "Cours/S1"}, {"text", "y"}});
  EXPECT_FALSE(onto_folder.ok);
  // The system's own error comes through, with its errno value.
  EXPECT_EQ(onto_folder.error(), "Is a directory (os error 21)");
  EXPECT_EQ(names_in(root / "Cours"), std::vector<std::string>{"S1"});
  // A file in the way of the parent folder.
  EXPECT_EQ(cmd("vault_write_text", {{"rel", "a/b/c.txt/d"}, {"text", "y"}}).error(), "File exists (os error 17)");
}

TEST_F(FileCommands, ReadsGiveBytesOrStrictText) {
  write_file(root / "t.txt", "ça va");
  // The length is given because the bytes include a zero, at which a plain literal would end.
  write_file(root / "b.bin", std::string("\xff\x00\x41", 3));
  EXPECT_EQ(ok("vault_read", {{"rel", "b.bin"}}), json({255, 0, 65}));
  EXPECT_EQ(ok("vault_read_text", {{"rel", "t.txt"}}), "ça va");
  // The byte ff occurs nowhere in valid UTF-8. The text is refused instead of being repaired with
  // replacement characters.
  EXPECT_EQ(cmd("vault_read_text", {{"rel", "b.bin"}}).error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(cmd("vault_read", {{"rel", "absent.pdf"}}).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(cmd("vault_read", {{"rel", "Cours"}}).error(), "Is a directory (os error 21)");
  // Outside iCloud a placeholder means nothing.
  write_file(root / "Cours" / ".loin.pdf.icloud", "");
  EXPECT_EQ(cmd("vault_read", {{"rel", "Cours/loin.pdf"}}).error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(ok("vault_exists", {{"rel", "Cours/loin.pdf"}}).get<bool>());
  // Outside iCloud the command answers for files alone, so a folder counts as absent; the iCloud
  // test expects the opposite.
  EXPECT_FALSE(ok("vault_exists", {{"rel", "Cours"}}).get<bool>());
  EXPECT_TRUE(ok("vault_exists", {{"rel", "t.txt"}}).get<bool>());
}

TEST_F(FileCommands, InICloudAnnouncedFilesAreArrivingAndFoldersExist) {
  fs::path container = tmp / "iCloud";
  // Makes the container folder count as iCloud. It is set before the vault inside it is opened.
  EnvGuard icloud{{"VEROLUNE_ICLOUD_ESSAI", container.string()}};
  fs::create_directories(container);
  ASSERT_TRUE(open(container).ok);
  // A placeholder is the real name with a dot before it and .icloud after it: this one stands for
  // loin.pdf.
  write_file(container / "Cours" / ".loin.pdf.icloud", "");
  // The fixed prefix lets a caller tell a file on its way from one that does not exist, which gets
  // the usual system error below.
  EXPECT_EQ(cmd("vault_read", {{"rel", "Cours/loin.pdf"}}).error(),
            "ICLOUD_EN_TELECHARGEMENT : " + (container / "Cours/loin.pdf").string() + " arrive d'iCloud");
  EXPECT_EQ(cmd("vault_read_text", {{"rel", "Cours/loin.pdf"}}).error().rfind("ICLOUD_EN_TELECHARGEMENT : ", 0), 0u);
  EXPECT_EQ(cmd("vault_read", {{"rel", "Cours/rien.pdf"}}).error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(ok("vault_exists", {{"rel", "Cours/loin.pdf"}}).get<bool>());
  EXPECT_TRUE(ok("vault_exists", {{"rel", "Cours"}}).get<bool>());
  EXPECT_FALSE(ok("vault_exists", {{"rel", "Cours/rien.pdf"}}).get<bool>());
}

TEST_F(FileCommands, ListingHidesDotNamesShowsPlaceholdersAndSortsByBytes) {
  fs::path d = root / "Cours";
  for (const char* n : {".notes.pdf.icloud", "..x.icloud", ".icloud", ".DS_Store", "B.pdf", "a.pdf", "école"})
    write_file(d / n, "");
  fs::create_directories(d / "S1");
  // A link to a folder is listed with isDir false, as links are not followed.
  fs::create_directory_symlink(d / "S1", d / "lien");
  // .notes.pdf.icloud appears as notes.pdf. ..x.icloud stands for .x, itself a dot name, so it
  // stays hidden, and .icloud has no name inside it. Capitals come before small letters and é
  // after all ASCII.
  EXPECT_EQ(list("Cours"), json::parse(R"([{"name":"B.pdf","isDir":false},{"name":"S1","isDir":true},
      {"name":"a.pdf","isDir":false},{"name":"lien","isDir":false},{"name":"notes.pdf","isDir":false},
      {"name":"école","isDir":false}])"));
  // A placeholder and its real file both appear.
  write_file(d / "notes.pdf", "");
  // Six entries before, seven now: notes.pdf is there twice.
  EXPECT_EQ(list("Cours").size(), 7u);
  // A missing folder, or a file in place of one, gives an empty list and no error.
  EXPECT_EQ(list("absent"), json::array());
  EXPECT_EQ(list("Cours/a.pdf"), json::array());
}

TEST_F(FileCommands, ScanListsFilesBelowWithTheirRelInByteOrder) {
  write_file(root / "Cours" / "S1" / "doc.pdf", "12345");
  // Nothing below a folder whose name starts with a dot is scanned.
  write_file(root / "Cours" / ".verolune" / "x", "");
  write_file(root / "Cours" / ".doc2.pdf.icloud", "");
  // The whole rel is compared, not folder by folder: the space (0x20) sorts before the slash
  // (0x2F), so "A b/c.pdf" comes ahead of "A/b.pdf".
  write_file(root / "Cours" / "A b" / "c.pdf", "");
  write_file(root / "Cours" / "A" / "b.pdf", "");
  write_file(root / "Cours" / "a" / "z.pdf", "");
  // If the scan followed this link, doc.pdf would be listed a second time under lien.
  fs::create_directory_symlink(root / "Cours" / "S1", root / "Cours" / "lien");
  // 1.9 s after the start of 1970 is second 1.
  timespec times[2] = {{1, 900000000}, {1, 900000000}};
  // The second entry of times is the modification time; the first is the access time.
  ASSERT_EQ(utimensat(AT_FDCWD, (root / "Cours/S1/doc.pdf").c_str(), times, 0), 0);

  auto scan = ok("vault_scan", {{"rel", "Cours"}});
  std::vector<std::string> rels;
  for (const auto& e : scan) rels.push_back(e["rel"]);
  EXPECT_EQ(rels, (std::vector<std::string>{"Cours/A b/c.pdf", "Cours/A/b.pdf", "Cours/S1/doc.pdf", "Cours/a/z.pdf",
                                            "Cours/doc2.pdf"}));
  EXPECT_EQ(scan[2], json::parse(R"({"rel":"Cours/S1/doc.pdf","name":"doc.pdf","size":5,"modified":1,"nuage":false})"));
  // A placeholder reports 0 for size and time, although the file on disk has a real time, and
  // nuage marks it.
  EXPECT_EQ(scan[4], json::parse(R"({"rel":"Cours/doc2.pdf","name":"doc2.pdf","size":0,"modified":0,"nuage":true})"));

  // The given rel is put before a slash as it stands, so its own trailing slash is doubled.
  EXPECT_EQ(ok("vault_scan", {{"rel", "Cours/S1/"}})[0]["rel"], "Cours/S1//doc.pdf");
  // From the root, every rel starts with the separator the join puts there
  // (the database's own files are beside the courses).
  std::vector<std::string> whole;
  for (const auto& e : ok("vault_scan", {{"rel", ""}})) {
    std::string r = e["rel"];
    // The prefix also takes out the -wal and -shm files that SQLite keeps beside the database.
    if (r.rfind("/verolune.db", 0) != 0) whole.push_back(r);
  }
  EXPECT_EQ(whole, (std::vector<std::string>{"/Cours/A b/c.pdf", "/Cours/A/b.pdf", "/Cours/S1/doc.pdf",
                                             "/Cours/a/z.pdf", "/Cours/doc2.pdf"}));
  EXPECT_EQ(ok("vault_scan", {{"rel", "absent"}}), json::array());
}

TEST_F(FileCommands, MoveFindsAFreeNameAndTidiesTheFoldersItLeaves) {
  write_file(root / "Cours" / "S1" / "Anatomie" / "x.pdf", "déplacé");
  write_file(root / "Cours" / "x.pdf", "1");
  write_file(root / "Cours" / "x-2.pdf", "2");
  // x.pdf and x-2.pdf are taken, so the next number is used. The answer is the path the file
  // really got, which the caller needs since it may differ from the one asked for.
  EXPECT_EQ(ok("vault_move", {{"from", "Cours/S1/Anatomie/x.pdf"}, {"to", "Cours/x.pdf"}}), "Cours/x-3.pdf");
  EXPECT_EQ(read_file(root / "Cours" / "x-3.pdf"), "déplacé");
  EXPECT_EQ(read_file(root / "Cours" / "x.pdf"), "1");
  // Its folder and the one above went with it; Cours itself stays.
  EXPECT_FALSE(fs::exists(root / "Cours" / "S1"));

  // Onto a taken name whose first free "-n" is its own name: it stays, and that name is answered.
  write_file(root / "Cours" / "y.pdf", "1");
  write_file(root / "Cours" / "y-2.pdf", "2");
  EXPECT_EQ(ok("vault_move", {{"from", "Cours/y-2.pdf"}, {"to", "Cours/y.pdf"}}), "Cours/y-2.pdf");
  EXPECT_EQ(read_file(root / "Cours" / "y-2.pdf"), "2");
  // The source itself holds y-2.pdf; counting it as taken would have renamed it to y-3.pdf for
  // nothing.
  EXPECT_FALSE(fs::exists(root / "Cours" / "y-3.pdf"));

  // Onto its own path: nothing happens.
  EXPECT_EQ(ok("vault_move", {{"from", "Cours/x.pdf"}, {"to", "Cours/./x.pdf"}}), "Cours/./x.pdf");
  EXPECT_EQ(read_file(root / "Cours" / "x.pdf"), "1");

  // The "." of a folder name is where the number goes when the file has none.
  write_file(root / "Cours" / "chap.3" / "notes", "n");
  write_file(root / "n", "m");
  // The path is split at its last dot, here inside the folder name: "Cours/chap" + "-2" +
  // ".3/notes". The new folder chap-2.3 is made for it.
  EXPECT_EQ(ok("vault_move", {{"from", "n"}, {"to", "Cours/chap.3/notes"}}), "Cours/chap-2.3/notes");
  EXPECT_EQ(read_file(root / "Cours" / "chap-2.3" / "notes"), "m");

  // Only files can be moved: a folder gets the same answer as a missing path.
  EXPECT_EQ(cmd("vault_move", {{"from", "Cours/chap.3"}, {"to", "x"}}).error(), "fichier introuvable : Cours/chap.3");
  EXPECT_EQ(cmd("vault_move", {{"from", "absent"}, {"to", "x"}}).error(), "fichier introuvable : absent");

  // A folder keeps what is left in it.
  write_file(root / "Decks" / "d" / "deck.json", "{}");
  write_file(root / "Decks" / "d" / "media" / "a.png", "");
  ASSERT_TRUE(cmd("vault_move", {{"from", "Decks/d/media/a.png"}, {"to", "_Images/a.png"}}).ok);
  // media was emptied by the move and goes; tidying stops at d, which still holds deck.json.
  EXPECT_FALSE(fs::exists(root / "Decks" / "d" / "media"));
  EXPECT_TRUE(fs::exists(root / "Decks" / "d" / "deck.json"));
}

TEST_F(FileCommands, MoveWithEveryNameTakenMovesNothing) {
  write_file(root / "src.txt", "s");
  write_file(root / "Cours" / "t.txt", "");
  // Takes t-2.txt to t-499.txt. t-500.txt is free and yet the move fails, so the search ends by
  // 499; a higher limit would need more files here.
  for (int n = 2; n <= 499; ++n) write_file(root / "Cours" / ("t-" + std::to_string(n) + ".txt"), "");
  EXPECT_EQ(cmd("vault_move", {{"from", "src.txt"}, {"to", "Cours/t.txt"}}).error(), "impossible de trouver un nom libre");
  EXPECT_EQ(read_file(root / "src.txt"), "s");
}

TEST_F(FileCommands, EmptyFoldersGoButNothingOfValue) {
  fs::path d = root / "Cours" / "S1";
  // Icon followed by a carriage return is the macOS custom-icon file. Like .DS_Store and the ._
  // files it is system clutter, which does not keep a folder from counting as empty.
  write_file(d / "Icon\r", "");
  write_file(d / ".DS_Store", "");
  write_file(d / "._doc.pdf", "");
  fs::create_directories(d / "vide" / "encore");
  // Empty folders inside, at any depth here, go along with it.
  EXPECT_TRUE(ok("vault_retirer_si_vide", {{"rel", "Cours/S1"}}).get<bool>());
  EXPECT_FALSE(fs::exists(d));

  // Without the carriage return it is an ordinary file that may matter to someone, so the folder
  // stays.
  write_file(root / "Cours" / "S2" / "Icon", "");
  EXPECT_FALSE(ok("vault_retirer_si_vide", {{"rel", "Cours/S2"}}).get<bool>());
  EXPECT_TRUE(fs::exists(root / "Cours" / "S2" / "Icon"));
  // A direct child of the root may go; the root never does.
  fs::create_directories(root / "QCM");
  EXPECT_TRUE(ok("vault_retirer_si_vide", {{"rel", "QCM"}}).get<bool>());
  fs::path empty_root = tmp / "vide";
  fs::create_directories(empty_root);
  ASSERT_TRUE(open(empty_root).ok);
  // Emptied of everything, the database's files included: only the rule
  // keeps the root.
  for (const auto& e : fs::directory_iterator(empty_root)) fs::remove_all(e.path());
  EXPECT_FALSE(ok("vault_retirer_si_vide", {{"rel", ""}}).get<bool>());
  EXPECT_FALSE(ok("vault_retirer_si_vide", {{"rel", "absent"}}).get<bool>());
  EXPECT_TRUE(fs::exists(empty_root));
}

TEST_F(FileCommands, RemoveMkdirAndExistence) {
  // Removing what is not there is answered with false, not with an error.
  EXPECT_FALSE(ok("vault_remove", {{"rel", "absent"}}).get<bool>());
  write_file(root / "Exports" / "a" / "b.zip", "");
  // A folder goes with everything below it.
  EXPECT_TRUE(ok("vault_remove", {{"rel", "Exports"}}).get<bool>());
  EXPECT_FALSE(fs::exists(root / "Exports"));
  write_file(root / "f.txt", "");
  EXPECT_TRUE(ok("vault_remove", {{"rel", "f.txt"}}).get<bool>());
  EXPECT_FALSE(fs::exists(root / "f.txt"));

  // Missing parents are made too, and success carries no value, hence null. Repeating it on an
  // existing folder also succeeds, while a file of that name is an error.
  EXPECT_EQ(ok("vault_mkdir", {{"rel", "QCM/2024/S1"}}), json(nullptr));
  EXPECT_TRUE(fs::is_directory(root / "QCM/2024/S1"));
  EXPECT_EQ(ok("vault_mkdir", {{"rel", "QCM"}}), json(nullptr));
  write_file(root / "g.txt", "");
  EXPECT_EQ(cmd("vault_mkdir", {{"rel", "g.txt"}}).error(), "File exists (os error 17)");
}

TEST_F(FileCommands, RelocatedRootIsFollowedOnlyToTheSameVault) {
  fs::path renamed = tmp / "coffre renommé";
  fs::rename(root, renamed);
  // The root was renamed while the vault was open; this command finds it under its new name and
  // answers with the new path.
  EXPECT_EQ(ok("vault_write_text", {{"rel", "Cours/a.txt"}, {"text", "a"}}), (renamed / "Cours/a.txt").string());
  // The remembered location is updated as well, so it no longer points at the old name.
  EXPECT_EQ(read_file(last_vault_file), renamed.string());
  EXPECT_EQ(ok("db_query", {{"sql", "SELECT 1 AS un"}, {"params", json::array()}}), json::parse(R"([{"un":1}])"));

  // Its disk gone, another vault alone beside it: nothing goes there.
  fs::path other = tmp / "autre coffre";
  make_database(other / "verolune.db", "autre");
  // Moved down into home, so that the only vault left next to the old place is the other one.
  fs::rename(renamed, tmp / "home" / ".debranche");
  const std::string gone = "dossier introuvable : " + renamed.string() + ". Rien n'a été effacé.";
  // Checks the start of the message only, leaving room for more text after it.
  EXPECT_EQ(cmd("vault_write_text", {{"rel", "Cours/b.txt"}, {"text", "b"}}).error().rfind(gone, 0), 0u);
  EXPECT_EQ(cmd("vault_mkdir", {{"rel", "Decks"}}).error().rfind(gone, 0), 0u);
  EXPECT_FALSE(fs::exists(other / "Cours"));
  // The folder where the vault was is not made again, empty.
  EXPECT_FALSE(fs::exists(renamed));
  // A vault that cannot be found does not change the remembered location.
  EXPECT_EQ(read_file(last_vault_file), renamed.string());
  // Reading is milder than writing: the list is simply empty, as for any missing folder.
  EXPECT_EQ(ok("vault_list", {{"rel", ""}}), json::array());
}

TEST(FileEntries, RecordsKeepTheirKeysInOrder) {
  // Compares raw text, since a parsed object would lose the order of its keys. The quotes in the
  // names must come out escaped.
  EXPECT_EQ(reply_scan_entries({{"Cours/a \"b\".pdf", "a \"b\".pdf", 5, 1, false}, {"x/y", "y", 0, 0, true}}),
            R"([{"rel":"Cours/a \"b\".pdf","name":"a \"b\".pdf","size":5,"modified":1,"nuage":false},)"
            R"({"rel":"x/y","name":"y","size":0,"modified":0,"nuage":true}])");
  EXPECT_EQ(reply_list_entries({{"S1", true}, {"é.pdf", false}}),
            R"([{"name":"S1","isDir":true},{"name":"é.pdf","isDir":false}])");
  EXPECT_EQ(reply_list_entries({}), "[]");
}
