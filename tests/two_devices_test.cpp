// Two devices sharing one iCloud container: each is its own harness process
// with its own application folders and device database.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "support.hpp"

// Starts real harness processes and talks to them over pipes, so that two of them stand for two
// computers, or for two programs of one computer. device_env decides which: one name gives one
// home and database, another name gives separate ones, and the iCloud folder is shared by both.
// Each request waits for its reply before the next is sent, so steps keep a fixed order even
// across processes. Devices influence each other only through the disk, and letting go of a Device
// waits for its process to end.
extern char** environ;

namespace verolune::test {
namespace {

using nlohmann::json;

// One harness process, spoken to one request at a time.
class Device {
 public:
  Device(const std::map<std::string, std::string>& overrides) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    // The environment is assembled before the fork. An inherited entry is dropped when its name is
    // overridden, so "HOME=/x" is cut at the equals sign, found as HOME and replaced, and no name
    // appears twice.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      if (!overrides.count(kv.substr(0, kv.find('=')))) env.push_back(kv);
    }
    for (const auto& [k, v] : overrides) env.push_back(k + "=" + v);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      // execve wants a null-terminated array of pointers. These point into the strings of env,
      // which must therefore stay unchanged until the call.
      std::vector<char*> envp;
      for (auto& s : env) envp.push_back(s.data());
      envp.push_back(nullptr);
      char* argv[] = {const_cast<char*>(VEROLUNE_HARNESS), const_cast<char*>("--stdio"), nullptr};
      ::execve(VEROLUNE_HARNESS, argv, envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent has closed the child's ends by now. Had it kept the write end of the reply pipe,
    // reading from a dead harness would block instead of reaching end of file.
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
  }
  // Closing the request pipe gives the harness its end of input, and waitpid then collects it. A
  // Device started later inherits the open request pipes of the earlier ones, so the newest must
  // be destroyed first: otherwise the older harness sees no end of input and the wait does not
  // return. Reverse declaration order gives this by itself.
  ~Device() {
    std::fclose(to_);
    std::fclose(from_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  // The reply of one command: {"ok": …} or {"err": …}.
  json send(const std::string& cmd, json args = json::object()) {
    json req = {{"id", ++id_}, {"cmd", cmd}, {"args", std::move(args)}};
    std::string line = req.dump() + "\n";
    std::fputs(line.c_str(), to_);
    // A stream on a pipe is buffered in full, so without the flush the request could stay here
    // while both sides wait for each other.
    std::fflush(to_);
    std::string reply;
    int c;
    while ((c = std::fgetc(from_)) != EOF && c != '\n') reply.push_back(static_cast<char>(c));
    // A harness that ended without answering leaves an empty reply, and parsing that throws: the
    // test fails rather than hangs.
    json r = json::parse(reply);
    EXPECT_EQ(r["id"], id_);
    return r;
  }
  // The expectation is not fatal: on an error reply the failure is recorded with the command's
  // name, and the caller goes on with null.
  json ok(const std::string& cmd, json args = json::object()) {
    json r = send(cmd, std::move(args));
    EXPECT_TRUE(r.contains("ok")) << cmd << " : " << r.dump();
    return r.value("ok", json());
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
  // Raised before use, so the first request of a process carries id 1.
  int id_ = 0;
};

std::map<std::string, std::string> device_env(const TempDir& tmp, const std::string& name, const fs::path& icloud) {
  fs::path home = tmp / name;
  fs::create_directories(home);
  return {{"HOME", home.string()},
          {"XDG_CONFIG_HOME", (home / "config").string()},
          {"XDG_DATA_HOME", (home / "data").string()},
          {"VEROLUNE_BASE_ESSAI", (home / "base" / "verolune.db").string()},
          {"VEROLUNE_ICLOUD_ESSAI", icloud.string()}};
}

TEST(TwoDevices, FirstMovesIntoIcloudSecondReadsItsJournal) {
  TempDir tmp;
  fs::path icloud = tmp / "iCloud Drive" / "Verolune";
  fs::path vault = tmp / "mac" / "Verolune";
  // Three visible files of 1000, 200 and 50 bytes make the 3 files and 1250 bytes expected from
  // the move. The dot file is in neither figure.
  write_file(vault / "Cours" / "L1" / "anatomie.pdf", std::string(1000, 'a'));
  write_file(vault / "Cours" / "L1" / ".brouillon", "caché");
  write_file(vault / "Documents" / "ancien.docx", std::string(200, 'd'));
  write_file(vault / "Decks" / "os" / "deck.json", std::string(50, 'j'));

  {
    // The inner scope ends this process before the pc starts, so whatever the pc reads has to come
    // from disk.
    Device mac(device_env(tmp, "mac", icloud));
    json opened = mac.ok("vault_open", {{"root", vault.string()}});
    EXPECT_EQ(opened["root"], vault.string());
    mac.ok("db_exec", {{"sql", "CREATE TABLE cards(id TEXT PRIMARY KEY, front TEXT)"}, {"params", json::array()}});
    mac.ok("db_exec", {{"sql", "INSERT INTO cards VALUES ('c1', 'Fémur')"}, {"params", json::array()}});
    EXPECT_EQ(mac.ok("icloud_etat"), json::parse(R"({"disponible":true,"conteneur":")" + icloud.string() +
                                                  R"(","actif":false,"donneesPresentes":false})"));

    json moved = mac.ok("icloud_activer");
    EXPECT_EQ(moved, json::parse(R"({"root":")" + icloud.string() + R"(","fichiers":3,"octets":1250,"dejaLa":0})"));
    EXPECT_TRUE(fs::is_regular_file(icloud / "Cours" / "L1" / "anatomie.pdf"));
    // Files of the old Documents folder arrive under Cours.
    EXPECT_TRUE(fs::is_regular_file(icloud / "Cours" / "ancien.docx"));
    EXPECT_TRUE(fs::is_regular_file(icloud / "Decks" / "os" / "deck.json"));
    EXPECT_FALSE(fs::exists(icloud / "Cours" / "L1" / ".brouillon"));
    // The database stays out of the shared folder, yet the query further down still finds its row
    // after the move.
    EXPECT_FALSE(fs::exists(icloud / "verolune.db"));
    // The old folder is marked, and keeps its files and its database.
    EXPECT_TRUE(fs::is_regular_file(vault / "Ce dossier n'est plus utilisé par Verolune.txt"));
    EXPECT_TRUE(fs::is_regular_file(vault / "Cours (ancienne copie, avant iCloud)" / "L1" / "anatomie.pdf"));
    EXPECT_TRUE(fs::is_regular_file(vault / "verolune.db"));
    EXPECT_EQ(mac.ok("icloud_etat")["actif"], true);
    EXPECT_EQ(mac.ok("db_query", {{"sql", "SELECT front FROM cards"}, {"params", json::array()}}),
              json::parse(R"([{"front":"Fémur"}])"));

    mac.ok("journal_ecrire", {{"appareil", "mac-1"}, {"nom", "0001.zst"}, {"texte", R"({"v":1,"ops":[]})"}});
    mac.ok("journal_ecrire", {{"appareil", "mac-1"}, {"nom", "presence.zst"}, {"texte", "là"}});
  }

  Device pc(device_env(tmp, "pc", icloud));
  // Before opening anything, the container's journal can be previewed.
  json preview = pc.ok("journal_lister", {{"conteneur", true}});
  json opened = pc.ok("vault_open", {{"root", icloud.string()}});
  EXPECT_EQ(opened["root"], icloud.string());
  // The pc opens the same root but gets a database at its own path, newly created, so the mac's
  // cards are not in it.
  EXPECT_EQ(opened["dbPath"], (tmp / "pc" / "base" / "verolune.db").string());
  EXPECT_EQ(opened["created"], true);
  json listed = pc.ok("journal_lister");
  EXPECT_EQ(listed, json::parse(R"([{"appareil":"mac-1","fichiers":[{"nom":"0001.zst","pret":true},
                                                                   {"nom":"presence.zst","pret":true}]}])"));
  EXPECT_EQ(preview, listed);
  EXPECT_EQ(pc.ok("journal_lire", {{"appareil", "mac-1"}, {"nom", "0001.zst"}}), R"({"v":1,"ops":[]})");
  EXPECT_EQ(pc.ok("icloud_etat")["donneesPresentes"], true);
  // The pc sees the mac's folder change, and not its own.
  std::string before = pc.ok("journal_empreinte", {{"moi", "pc-1"}});
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(before.rfind("mac-1:", 0), 0u) << before;
  pc.ok("journal_ecrire", {{"appareil", "pc-1"}, {"nom", "0001.zst"}, {"texte", "{}"}});
  EXPECT_EQ(pc.ok("journal_empreinte", {{"moi", "pc-1"}}), before);
}

const std::string kInUse =
    "ce coffre est déjà ouvert dans un autre programme Verolune, ferme-le là-bas avant de l'ouvrir ici : ";

TEST(TwoPrograms, TheSecondOnOneVaultOpensNothingUntilTheFirstHasLetGo) {
  TempDir tmp;
  fs::path icloud = tmp / "iCloud Drive" / "Verolune";
  fs::path vault = tmp / "Verolune", other = tmp / "Autre", spare = tmp / "Troisième";
  for (const auto& f : {vault, other, spare}) fs::create_directories(f);
  // Two programs of one user on one computer: the same home and folders.
  const auto env = device_env(tmp, "mac", icloud);
  // Held by pointer so that the process can be ended in the middle of the test.
  auto first = std::make_unique<Device>(env);
  first->ok("vault_open", {{"root", vault.string()}});
  first->ok("db_exec", {{"sql", "CREATE TABLE cards(id TEXT PRIMARY KEY)"}, {"params", json::array()}});
  {
    Device second(env);
    // The whole reply is compared, id included: this is the second process's first request, hence
    // 1.
    EXPECT_EQ(second.send("vault_open", {{"root", vault.string()}}), json({{"id", 1}, {"err", kInUse + vault.string()}}));
    EXPECT_EQ(second.send("vault_current")["ok"], json(nullptr));
    EXPECT_EQ(second.send("db_query", {{"sql", "SELECT 1"}, {"params", json::array()}})["err"], "vault non ouvert");
    // The first goes on as before; the second may open another vault.
    first->ok("db_exec", {{"sql", "INSERT INTO cards VALUES ('c1')"}, {"params", json::array()}});
    second.ok("vault_open", {{"root", other.string()}});
    // Once the first has opened another vault, this one is free.
    EXPECT_EQ(first->send("vault_open", {{"root", other.string()}})["err"], kInUse + other.string());
    // Opening the spare vault is what releases the first one. The refused attempt just before did
    // not change what this process holds.
    first->ok("vault_open", {{"root", spare.string()}});
    second.ok("vault_open", {{"root", vault.string()}});
    // The row was inserted by the first process after the second had been refused, so this also
    // shows that its write reached the file.
    EXPECT_EQ(second.ok("db_query", {{"sql", "SELECT id FROM cards"}, {"params", json::array()}}),
              json::parse(R"([{"id":"c1"}])"));
    EXPECT_EQ(first->send("vault_open", {{"root", vault.string()}})["err"], kInUse + vault.string());
  }
  // The second has ended: the first opens the vault again.
  first->ok("vault_open", {{"root", vault.string()}});
  // No command closes the vault here; the end of the process alone has to free it.
  first.reset();
  // And a program that ended, the first, holds nothing either.
  Device third(env);
  third.ok("vault_open", {{"root", vault.string()}});
}

TEST(TwoPrograms, InICloudTwoComputersShareTheFolderButNotTwoProgramsOfOneComputer) {
  TempDir tmp;
  fs::path icloud = tmp / "iCloud Drive" / "Verolune";
  fs::create_directories(icloud);
  Device mac(device_env(tmp, "mac", icloud)), pc(device_env(tmp, "pc", icloud));
  mac.ok("vault_open", {{"root", icloud.string()}});
  pc.ok("vault_open", {{"root", icloud.string()}});
  // Same name, same environment as the first mac, hence the same computer. The pc was let in on
  // the same folder because its home and database differ.
  Device mac_again(device_env(tmp, "mac", icloud));
  EXPECT_EQ(mac_again.send("vault_open", {{"root", icloud.string()}})["err"], kInUse + icloud.string());
}

}  // namespace
}  // namespace verolune::test
