// The per-device journal files, through the commands as the pages call them.
#include <grp.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "host_fixture.hpp"
#include "vault/compression.hpp"
#include "vault/journal.hpp"

namespace verolune::test {
namespace {

using nlohmann::json;

class JournalTest : public VaultTest {
 protected:
  fs::path journal = root / ".verolune/journal";
  // Clears a container that the surrounding environment may have set. SetUp runs once the members
  // are built, so this already holds when the vault is opened.
  EnvGuard no_container{{"VEROLUNE_ICLOUD_ESSAI", std::nullopt}};

  // Packs the bytes directly instead of going through journal_ecrire, which lets a test store text
  // that is not valid UTF-8 and could not be sent as a JSON argument.
  void put_entry(const fs::path& file, const std::string& text) {
    auto packed = zstd_compress(text, 3);
    ASSERT_TRUE(packed);
    write_file(file, std::string(packed->begin(), packed->end()));
  }

  // Sets the access and modification times together, to the nanosecond, and works on folders as
  // well as files. A link would be changed itself, not what it points to.
  void set_mtime_ns(const fs::path& p, long long sec, long nsec) {
    timespec ts[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0);
  }
};

// Two computers linked through iCloud are told apart by their names: each
// is named after itself, with or without a vault open.
TEST_F(JournalTest, ThisDeviceIsNamedAfterTheComputer) {
  struct utsname system {};
  ASSERT_EQ(::uname(&system), 0);
  ASSERT_STRNE(system.nodename, "");
  EXPECT_EQ(ok("journal_nom_appareil"), system.nodename);
  Host fresh(std::make_shared<RecordingAppHandle>());
  EXPECT_EQ(test::call(fresh, "journal_nom_appareil").value, system.nodename);
}

TEST_F(JournalTest, WrittenEntryReadsBackAndReplacesTheEarlierOne) {
  EXPECT_TRUE(ok("journal_ecrire", {{"appareil", "mac-1"}, {"nom", "0001.zst"}, {"texte", "premier é"}}).is_null());
  fs::path entry = journal / "mac-1" / "0001.zst";
  ASSERT_TRUE(fs::is_regular_file(entry));
  // Stored as zstd at level 3, nothing else around it.
  std::string bytes = read_file(entry);
  std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  auto plain = zstd_decompress(span);
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()), "premier é");

  ok("journal_ecrire", {{"appareil", "mac-1"}, {"nom", "0001.zst"}, {"texte", "second"}});
  EXPECT_EQ(ok("journal_lire", {{"appareil", "mac-1"}, {"nom", "0001.zst"}}), "second");
  ok("journal_ecrire", {{"appareil", "mac-1"}, {"nom", "vide.zst"}, {"texte", ""}});
  // A null conteneur is taken like one left out: the vault's journal is read.
  EXPECT_EQ(ok("journal_lire", {{"appareil", "mac-1"}, {"nom", "vide.zst"}, {"conteneur", nullptr}}), "");

  // No temporary is left behind.
  for (const auto& e : fs::directory_iterator(journal / "mac-1"))
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

TEST_F(JournalTest, ListingReportsEntriesPlaceholdersAndSkipsTheRest) {
  fs::path d = journal / "mac";
  put_entry(d / "b.zst", "b");
  // Written after b.zst on purpose, since the listing below must come out sorted by name.
  put_entry(d / "a.zst", "a");
  write_file(d / ".c.zst.icloud", "");
  write_file(d / ".a.zst.part", "half");
  write_file(d / "notes.txt", "x");
  // The extension is matched with its case, so this one is left out of the listing.
  write_file(d / "GRAND.ZST", "x");
  write_file(d / ".d.txt.icloud", "");
  fs::create_directories(d / "dossier.zst");  // a folder named like an entry
  fs::create_directories(journal / "pc" );
  put_entry(journal / "pc" / "z.zst", "z");
  fs::create_directories(journal / ".cache");
  fs::create_directories(journal / "avec espace");
  write_file(journal / "fichier", "not a device");

  // The reply's text as written: the fields come in their order.
  Answer got = call("journal_lister", json::object());
  ASSERT_TRUE(got.ok) << got.text;
  // The placeholder is listed under the name of the file it stands for, among the others in order,
  // with pret false. The folder dossier.zst also appears as not ready. Names starting with a dot
  // or holding a space are not taken as devices, nor is a plain file.
  EXPECT_EQ(got.text,
            R"([{"appareil":"mac","fichiers":[{"nom":"a.zst","pret":true},{"nom":"b.zst","pret":true},)"
            R"({"nom":"c.zst","pret":false},{"nom":"dossier.zst","pret":false}]},)"
            R"({"appareil":"pc","fichiers":[{"nom":"z.zst","pret":true}]}])");
}

// The journal listing of a fresh vault at root whose one device folder
// cannot be read; what went wrong, if it could not be set up.
std::string listing_with_unreadable_device(const fs::path& root) {
  // Has a host of its own because it may run in a forked child. Problems come back as text, which
  // the caller compares with the expected listing, so each of them fails the test with its reason.
  Host host(std::make_shared<RecordingAppHandle>());
  install_vault(host, root);
  fs::path device = root / ".verolune/journal/verrou";
  auto packed = zstd_compress("a", 3);
  if (!packed) return "compression: " + packed.error();
  write_file(device / "a.zst", std::string(packed->begin(), packed->end()));
  fs::permissions(device, fs::perms::none);
  // Without this check, a process that can read everything would list a.zst, and the mismatch
  // would look like a fault in the listing.
  if (::access(device.c_str(), R_OK) == 0) return "the folder stays readable without its permission bits";
  Answer a = call(host, "journal_lister");
  // The permissions are given back so that the scratch folder can be emptied and removed
  // afterwards.
  fs::permissions(device, fs::perms::owner_all);
  return a.text;
}

// A folder without permission bits is still read by root (or by a process
// that may read anything): the listing then runs in a child that has given
// those rights up, as the nobody user.
std::string listing_with_unreadable_device_unprivileged() {
  // The child cannot report through the test framework of its parent, so it sends its result as
  // text through this pipe.
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  // The child ends with _exit on every path that gets through this block, so it neither goes on
  // running the parent's tests nor writes out output buffers copied from it.
  if (pid == 0) {
    ::close(out[0]);
    std::string text;
    // The order matters: once the user has changed, the process may no longer change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
      text = std::string("cannot become nobody: ") + std::strerror(errno);
    } else {
      try {
        // Made after the rights are given up, so the scratch folder belongs to the user that has
        // to write in it.
        TempDir tmp;
        text = listing_with_unreadable_device(tmp / "coffre");
      } catch (const std::exception& e) {
        // An exception must not leave the child's block, or it would unwind into the copied test
        // runner.
        text = std::string("as nobody: ") + e.what();
      }
    }
    // A write may take fewer bytes than it was given, so the loop goes on from what has been sent.
    for (std::size_t done = 0; done < text.size();) {
      ssize_t n = ::write(out[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buf[4096];
  // Reading ends only when every writing end is closed, which is why the parent closes its own
  // first. It also comes before the wait: a child stuck on a full pipe would never exit.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The added words keep a crashed child from passing, even if it had already sent the right
  // listing.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += " (the child ended abnormally)";
  return text;
}

// Tries it on a real folder rather than asking for the user's number, since a process can hold
// this right without being root.
bool reads_folders_without_permission() {
  TempDir probe;
  fs::permissions(probe.path(), fs::perms::none);
  return ::access(probe.path().c_str(), R_OK) == 0;
}

TEST_F(JournalTest, ListingWithoutJournalAndWithUnreadableDevice) {
  // The child is made before this process starts the run time's threads.
  const std::string want = R"([{"appareil":"verrou","fichiers":[]}])";
  // The unreadable device stays in the listing with no files, and it does not make the whole
  // command fail.
  if (reads_folders_without_permission()) EXPECT_EQ(listing_with_unreadable_device_unprivileged(), want);
  else EXPECT_EQ(listing_with_unreadable_device(tmp / "autre"), want);
  // The fixture's own vault has no journal yet, and that gives an empty list, not an error.
  EXPECT_EQ(ok("journal_lister"), json::array());
}

TEST_F(JournalTest, NameRule) {
  // 116 letters and the four of .zst make 120 characters, the longest name accepted; one more is
  // refused in the first cases below.
  std::string n120(116, 'a');
  n120 += ".zst";
  struct Case {
    std::string name;
    bool passes;
  } cases[] = {
      {n120, true},        {n120 + "x", false}, {"", false},        {".cache", false}, {"a/b", false},
      {"a b", false},      {"é.zst", false},    {"a..b.zst", true}, {"ABC-_.9", true}, {"a\\b", false},
      {"C:x", false},      {"x.zst\n", false},
  };
  // Each name is tried as an entry and then as a device, because both follow the same rule. It
  // allows two dots inside a name and does not ask for .zst at the end, as ABC-_.9 shows.
  for (const auto& c : cases) {
    EXPECT_EQ(journal_name_ok(c.name), c.passes) << '"' << c.name << '"';
    Answer a = call("journal_ecrire", {{"appareil", "mac"}, {"nom", c.name}, {"texte", "t"}});
    EXPECT_EQ(a.ok, c.passes) << c.name;
    if (!c.passes) {
      EXPECT_EQ(a.error(), "nom de journal refusé : " + c.name);
    }
    Answer d = call("journal_ecrire", {{"appareil", c.name}, {"nom", "x.zst"}, {"texte", "t"}});
    EXPECT_EQ(d.ok, c.passes) << c.name;
  }
  // The device name is tested before the entry name.
  EXPECT_EQ(err("journal_lire", {{"appareil", "../x"}, {"nom", ".y"}}), "nom de journal refusé : ../x");
}

TEST_F(JournalTest, RemovalChecksEveryNameFirst) {
  for (const char* n : {"a.zst", "b.zst", "c.zst"})
    ok("journal_ecrire", {{"appareil", "mac"}, {"nom", n}, {"texte", n}});
  // The refused name stands between two good ones. Since a.zst comes before it and is still there
  // afterwards, the names are all checked before the first removal.
  EXPECT_EQ(err("journal_supprimer", {{"appareil", "mac"}, {"noms", {"a.zst", "../../verolune.db", "b.zst"}}}),
            "nom de journal refusé : ../../verolune.db");
  EXPECT_TRUE(fs::exists(journal / "mac" / "a.zst"));
  EXPECT_TRUE(fs::exists(journal / "mac" / "b.zst"));

  fs::create_directories(journal / "mac" / "dossier.zst");
  // The count is of files really removed: a.zst counts once although named twice, absent.zst adds
  // nothing, and the folder is left alone.
  EXPECT_EQ(ok("journal_supprimer", {{"appareil", "mac"}, {"noms", {"a.zst", "a.zst", "absent.zst", "dossier.zst"}}}),
            1);
  EXPECT_FALSE(fs::exists(journal / "mac" / "a.zst"));
  EXPECT_TRUE(fs::is_directory(journal / "mac" / "dossier.zst"));
  // An unknown device gives zero, and its folder is not created along the way.
  EXPECT_EQ(ok("journal_supprimer", {{"appareil", "inconnu"}, {"noms", {"a.zst"}}}), 0);
  EXPECT_FALSE(fs::exists(journal / "inconnu"));
  // A number among the names is refused before anything runs.
  EXPECT_NE(err("journal_supprimer", {{"appareil", "mac"}, {"noms", json::array({"b.zst", 3})}}).find("invalid args"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(journal / "mac" / "b.zst"));
}

TEST_F(JournalTest, ReadingFailures) {
  EXPECT_EQ(err("journal_lire", {{"appareil", "mac"}, {"nom", "absent.zst"}}),
            "No such file or directory (os error 2)");
  write_file(journal / "mac" / "brut.zst", "pas du zstd");
  EXPECT_EQ(err("journal_lire", {{"appareil", "mac"}, {"nom", "brut.zst"}}), "Unknown frame descriptor");
  // The byte E9 at index 3 announces a longer sequence, but a space follows, so that one byte is
  // reported as invalid.
  put_entry(journal / "mac" / "latin.zst", std::string("caf\xE9 ok", 7));
  EXPECT_EQ(err("journal_lire", {{"appareil", "mac"}, {"nom", "latin.zst"}}),
            "invalid utf-8 sequence of 1 bytes from index 3");
  // Here C3 at index 2 opens a sequence of two bytes and the text ends there, so it is reported as
  // incomplete and not as invalid.
  put_entry(journal / "mac" / "coupe.zst", std::string("ab\xC3", 3));
  EXPECT_EQ(err("journal_lire", {{"appareil", "mac"}, {"nom", "coupe.zst"}}),
            "incomplete utf-8 byte sequence from index 2");
  // Outside iCloud a placeholder is no excuse: the file is just missing.
  write_file(journal / "mac" / ".attendu.zst.icloud", "");
  EXPECT_EQ(err("journal_lire", {{"appareil", "mac"}, {"nom", "attendu.zst"}}),
            "No such file or directory (os error 2)");
}

TEST_F(JournalTest, ContainerWorksWithoutVaultOrLock) {
  EXPECT_EQ(err("journal_lister", {{"conteneur", true}}), "iCloud n'est pas disponible");
  EXPECT_EQ(err("journal_lire", {{"appareil", "a"}, {"nom", "b.zst"}, {"conteneur", true}}),
            "iCloud n'est pas disponible");
  // Finding the text at position 0 means that the message begins with it; the rest of the message
  // is left open.
  EXPECT_EQ(err("journal_lister", {{"conteneur", "oui"}}).rfind("invalid args `conteneur` for command `journal_lister`", 0),
            0u);

  fs::path container = tmp / "iCloud";
  EnvGuard env{{"VEROLUNE_ICLOUD_ESSAI", container.string()}};
  put_entry(container / ".verolune/journal/ipad/1.zst", "de l'ipad");
  write_file(container / ".verolune/journal/ipad/.2.zst.icloud", "");
  // A poisoned lock would answer every command that takes it.
  host.vault().poison_for_test();
  // Succeeds despite the poisoned lock, so reading the container's journal does not take it.
  EXPECT_EQ(ok("journal_lister", {{"conteneur", true}}),
            json::parse(R"([{"appareil":"ipad","fichiers":[{"nom":"1.zst","pret":true},{"nom":"2.zst","pret":false}]}])"));
  EXPECT_EQ(ok("journal_lire", {{"appareil", "ipad"}, {"nom", "1.zst"}, {"conteneur", true}}), "de l'ipad");
  std::string waiting = err("journal_lire", {{"appareil", "ipad"}, {"nom", "2.zst"}, {"conteneur", true}});
  // In the container, a placeholder turns a missing file into an answer that says it is on its
  // way, and the path named is that of the awaited file.
  EXPECT_EQ(waiting, "ICLOUD_EN_TELECHARGEMENT : " + (container / ".verolune/journal/ipad/2.zst").string() +
                         " arrive d'iCloud");
  // Without conteneur the same listing goes through the vault and meets the poisoned lock, which
  // also proves that the poisoning worked.
  EXPECT_EQ(err("journal_lister"), "poisoned lock: another task failed inside");
  EXPECT_EQ(err("journal_empreinte"), "poisoned lock: another task failed inside");
}

TEST_F(JournalTest, FingerprintFollowsTheOtherDevicesOnly) {
  EXPECT_EQ(ok("journal_empreinte"), "");
  ok("journal_ecrire", {{"appareil", "moi"}, {"nom", "1.zst"}, {"texte", "x"}});
  ok("journal_ecrire", {{"appareil", "autre"}, {"nom", "1.zst"}, {"texte", "x"}});
  // The times are set after the entries are written, because adding an entry changes its folder's
  // own time.
  set_mtime_ns(journal / "moi", 1700000000, 123456789);
  set_mtime_ns(journal / "autre", 1700000001, 500);
  // Each part is a name and its time in nanoseconds: 1700000001 seconds and 500 nanoseconds give
  // 1700000001000000500. The parts are sorted by name, so autre comes first although it was
  // written last.
  EXPECT_EQ(ok("journal_empreinte"), "autre:1700000001000000500|moi:1700000000123456789");
  EXPECT_EQ(ok("journal_empreinte", {{"moi", "moi"}}), "autre:1700000001000000500");
  // Names are compared with their case, so MOI leaves no device out.
  EXPECT_EQ(ok("journal_empreinte", {{"moi", "MOI"}}), ok("journal_empreinte"));

  std::string before = ok("journal_empreinte", {{"moi", "moi"}});
  // This device writing again changes nothing that it polls for...
  ok("journal_ecrire", {{"appareil", "moi"}, {"nom", "2.zst"}, {"texte", "y"}});
  EXPECT_EQ(ok("journal_empreinte", {{"moi", "moi"}}), before);
  // ...another device writing does.
  ok("journal_ecrire", {{"appareil", "autre"}, {"nom", "2.zst"}, {"texte", "y"}});
  // The new entry moved the folder's time from the fixed one set above to the present.
  EXPECT_NE(ok("journal_empreinte", {{"moi", "moi"}}), before);

  // Whatever lies directly in the journal folder counts; a time before 1970 is 0.
  write_file(journal / ".presence", "");
  set_mtime_ns(journal / ".presence", -5, 0);
  std::string all = ok("journal_empreinte", {{"moi", "moi"}});
  // The dot sorts before the letters, so .presence comes first. Only the beginning is compared, as
  // the time of autre is now that of the last write.
  EXPECT_EQ(all.rfind(".presence:0|autre:", 0), 0u) << all;
}

}  // namespace
}  // namespace verolune::test
