// Hostile input that once crashed, froze or half-applied something: NUL
// characters in paths, special files in the vault, transaction statements in
// a batch, echoes of huge input, deep nesting, relocation of a vault whose
// database is on the device.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "harness/stdio.hpp"
#include "host_fixture.hpp"
#include "lib/request_text.hpp"
#include "vault/database.hpp"
#include "vault/errors.hpp"
#include "vault/vault_state.hpp"

namespace verolune::test {
namespace {

using nlohmann::json;

// The NUL is added as a counted character, because the literal "\0" converted to a string would be
// empty.
std::string nul(const std::string& before, const std::string& after) { return before + std::string(1, '\0') + after; }

// Sorted because directory iteration has no set order, which would make two listings of the same
// folder differ. It does not go into subfolders.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class NulInPaths : public VaultWithRowTest {};

// Takes a listing of the folder around the vault, sends each command a path with a NUL in it, and
// compares the listing afterwards. The checks on state come after the loop, so they cover all the
// refusals together.
TEST_F(NulInPaths, RefusedBeforeAnythingIsMovedOrCreated) {
  const auto before = listing(tmp.path());
  // A backslash and a zero, two visible characters: the answers show the NUL escaped in this way
  // instead of repeating the raw byte.
  const std::string shown = "a\\0b";
  struct Case {
    std::string command;
    json args;
    std::string answer;
  } cases[] = {
      {"vault_rename", {{"nom", nul("a", "b")}}, "« a\\0b » n'est pas un nom de dossier valable"},
      {"vault_move_to", {{"parent", nul((tmp / "a").string(), "b")}},
       "chemin invalide (caractère nul) : " + (tmp / shown).string()},
      {"vault_migrate", {{"to", nul((tmp / "a").string(), "b")}},
       "chemin invalide (caractère nul) : " + (tmp / shown).string()},
      {"vault_open", {{"root", nul((tmp / "a").string(), "b")}},
       "chemin invalide (caractère nul) : " + (tmp / shown).string()},
      {"vault_write_text", {{"rel", nul("a", "b")}, {"text", "x"}}, "chemin invalide (caractère nul) : " + shown},
      {"vault_mkdir", {{"rel", nul("a", "b")}}, "chemin invalide (caractère nul) : " + shown},
      {"vault_move", {{"from", "verolune.db"}, {"to", nul("a", "b")}}, "chemin invalide (caractère nul) : " + shown},
      {"vault_read", {{"rel", nul("verolune.db", "x")}}, "chemin invalide (caractère nul) : verolune.db\\0x"},
      {"sqlite_query_file",
       {{"rel", nul("verolune.db", "")}, {"sql", "SELECT 1"}, {"params", json::array()}},
       "chemin invalide (caractère nul) : verolune.db\\0"},
  };
  for (const auto& c : cases) {
    // The cases share one assertion line, so the trace is what tells which command failed.
    SCOPED_TRACE(c.command);
    EXPECT_EQ(err(c.command, c.args), c.answer);
  }
  // The vault is where it was, open, its row kept; nothing new beside it.
  EXPECT_EQ(ok("vault_current"), root.string());
  EXPECT_TRUE(row_kept());
  EXPECT_EQ(listing(tmp.path()), before);
  // In WAL mode SQLite keeps the -shm and -wal files while a connection is open and normally
  // removes them when the last one closes. Their presence goes with a database that was never
  // closed.
  EXPECT_EQ(listing(root), (std::vector<std::string>{"verolune.db", "verolune.db-shm", "verolune.db-wal"}));

  // Calls the opening function directly, so the refusal is shown to hold there too and not only in
  // the commands.
  auto opened = open_vault_database(nul((tmp / "x").string(), "y.db"));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "chemin invalide (caractère nul) : " + (tmp / "x\\0y.db").string());
  // A C interface would read this path only up to the NUL and create a file named x. Its absence
  // shows the name was refused whole.
  EXPECT_FALSE(fs::exists(tmp / "x"));
}

// No vault is opened on this host, so the name has to be judged before a vault is looked for. The
// answer also shows the name trimmed: the spaces around " a\0b " are gone.
TEST(NulInName, RefusedEvenWithoutAVault) {
  Host host{std::make_shared<RecordingAppHandle>()};
  auto a = call(host, "vault_rename", {{"nom", nul(" a", "b ")}});
  EXPECT_EQ(a.error(), "« a\\0b » n'est pas un nom de dossier valable");
}

// A named pipe, a socket: reading them would hold the vault lock for good.
class SpecialFiles : public VaultWithRowTest {
 protected:
  void SetUp() override {
    // The base class goes first, since the lines below put their files into the root it prepares.
    VaultWithRowTest::SetUp();
    fs::create_directories(root / "Cours");
    // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody
    // does here. mkfifo does not create parent folders, hence the create_directories before it.
    ASSERT_EQ(::mkfifo((root / "Cours/tube").c_str(), 0644), 0);
    fs::create_directories(root / ".verolune/journal/mac");
    // The name has the form journal_lire accepts, so the refusal expected below is about the type
    // of the file and not about its name.
    ASSERT_EQ(::mkfifo((root / ".verolune/journal/mac/tube.zst").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((root / "base.anki2").c_str(), 0644), 0);
    sock_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = (root / "prise").string();
    // sun_path is a fixed array. The strict comparison leaves room for the NUL that strcpy writes
    // after the last character, and the assertion stops the setup before an oversized copy.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    // It is bind that creates the socket's entry in the folder. No listen is needed, as the test
    // only wants a file of that type.
    ASSERT_EQ(::bind(sock_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  void TearDown() override { ::close(sock_); }
  // Stays -1 if the setup stops before the socket is made; close(-1) then merely returns an error.
  int sock_ = -1;
};

// A regression here shows up as a test that hangs rather than one that fails, because a blocked
// read never reaches the comparison.
TEST_F(SpecialFiles, ReadsAndCopiesAnswerInsteadOfWaiting) {
  struct Case {
    std::string command;
    json args;
    std::string answer;
  } cases[] = {
      {"vault_read", {{"rel", "Cours/tube"}}, "pas un fichier ordinaire : Cours/tube"},
      {"vault_read_text", {{"rel", "Cours/tube"}}, "pas un fichier ordinaire : Cours/tube"},
      {"vault_read", {{"rel", "prise"}}, "pas un fichier ordinaire : prise"},
      {"journal_lire", {{"appareil", "mac"}, {"nom", "tube.zst"}},
       "pas un fichier ordinaire : .verolune/journal/mac/tube.zst"},
      {"sqlite_query_file", {{"rel", "base.anki2"}, {"sql", "SELECT 1"}, {"params", json::array()}},
       "pas un fichier ordinaire : base.anki2"},
      {"vault_migrate", {{"to", (tmp / "ailleurs").string()}}, "pas un fichier ordinaire : Cours/tube"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The vault has several special files, and the migration is expected to name Cours/tube, with
    // its path relative to the root.
    EXPECT_EQ(err(c.command, c.args), c.answer);
  }
  // The host still answers, and the vault is the one it was.
  EXPECT_EQ(ok("vault_current"), root.string());
  EXPECT_TRUE(row_kept());
  // A pipe standing where a write puts its temporary file is no wait either.
  ASSERT_EQ(::mkfifo((root / "Cours/note.txt.part").c_str(), 0644), 0);
  // Only the failure is required, not its wording. The next check makes sure no note.txt was left
  // behind under its final name.
  EXPECT_FALSE(call("vault_write_text", {{"rel", "Cours/note.txt"}, {"text", "x"}}).ok);
  EXPECT_FALSE(fs::exists(root / "Cours/note.txt"));
}

class TransactionsInBatch : public VaultWithRowTest {};

// The transaction statement sits between two inserts. Were the batch run step by step, a COMMIT
// there would make the first insert permanent before the batch could be refused.
TEST_F(TransactionsInBatch, RefusedBeforeAnyStatementRuns) {
  for (std::string statement : {"COMMIT", "END", "ROLLBACK", "commit transaction", "SAVEPOINT s", "RELEASE s",
                                "RELEASE SAVEPOINT s", "ROLLBACK TO s", "BEGIN", "BEGIN IMMEDIATE"}) {
    SCOPED_TRACE(statement);
    json stmts = json::array({
        {{"sql", "INSERT INTO notes VALUES ('n2', 'avant')"}},
        {{"sql", statement}},
        {{"sql", "INSERT INTO notes VALUES ('n3', 'après')"}},
    });
    // The answer repeats the statement as it was sent, lower case included, as with "commit
    // transaction".
    EXPECT_EQ(err("db_batch", {{"stmts", stmts}}), "instruction de transaction refusée dans un lot : " + statement);
    EXPECT_TRUE(row_kept());
  }
  // The kind of the statement decides, not the words in it.
  json stmts = json::array({{{"sql", "INSERT INTO notes VALUES ('COMMIT', 'ROLLBACK; SAVEPOINT')"}},
                            {{"sql", "UPDATE notes SET texte = 'END' WHERE id = ?"}, {"params", {"COMMIT"}}}});
  EXPECT_EQ(ok("db_batch", {{"stmts", stmts}}), 2);
  // The row was inserted under the id COMMIT and then updated through the parameter, so reading
  // back END shows that both statements took effect.
  EXPECT_EQ(ok("db_query", {{"sql", "SELECT texte FROM notes WHERE id = 'COMMIT'"}, {"params", json::array()}}),
            json::parse(R"([{"texte":"END"}])"));
}

// What an error repeats of the input stays short.
TEST_F(VaultTest, EchoedInputIsCutAt200Characters) {
  const std::string longer(5000, 'x');
  // The mark comes on top of the 200 characters kept. In the cases below the prefix counts too:
  // "/" leaves 199 x, "../" leaves 197, and "SELECT " leaves 193.
  const std::string cut = std::string(200, 'x') + "…";
  struct Case {
    std::string command;
    json args;
    std::string answer;
  } cases[] = {
      {"vault_read", {{"rel", "/" + longer}}, "chemin absolu refusé : /" + std::string(199, 'x') + "…"},
      {"vault_read", {{"rel", "../" + longer}}, "remontée de dossier refusée : ../" + std::string(197, 'x') + "…"},
      {"vault_move", {{"from", longer}, {"to", "b"}}, "fichier introuvable : " + cut},
      {"journal_lire", {{"appareil", longer}, {"nom", "a.zst"}}, "nom de journal refusé : " + cut},
      {"journal_lister", {{"conteneur", longer}},
       "invalid args `conteneur` for command `journal_lister`: invalid type: string \"" + cut + "\", expected a boolean"},
      {"db_batch", {{"stmts", {{{"sql", "SELECT " + longer}}}}},
       "no such column: " + longer + " in SELECT " + std::string(193, 'x') + "… at offset 7 — SQL: SELECT " +
           std::string(193, 'x') + "…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(err(c.command, c.args), c.answer);
  }
  // The name of an unknown command is input as well and follows the same limit.
  EXPECT_EQ(call(longer).error(), "Command " + cut + " not found");
  // A cut never splits a character.
  EXPECT_EQ(cut_echo(std::string(199, 'a') + "éé"), std::string(199, 'a') + "é…");
  // The limit counts characters, not bytes: 199 a and one é make 200 characters in 201 bytes and
  // come back whole. With a second é there are 201 characters, so the last one gives way to the
  // mark.
  EXPECT_EQ(cut_echo(std::string(199, 'a') + "é"), std::string(199, 'a') + "é");
}

// nested(2) gives [[1]]. The inner text is placed as it is, so the result is valid JSON only if
// that text is.
std::string nested(std::size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Sends good and bad requests through one session. The good ones placed after bad ones show that a
// refusal does not end the session or shift the answers.
TEST(Stdio, DeepNestingNulAndHugeLinesAreAnsweredAsBadRequests) {
  Host host{std::make_shared<RecordingAppHandle>()};
  const std::string too_deep = "requête illisible : imbrication au-delà de 512 niveaux";
  const std::string deep = nested(100000);
  std::string input;
  // The line break is a separate literal because a raw string would keep the backslash and the n
  // as two characters.
  input += R"({"id":)" + deep + R"(,"cmd":"vault_current"})" "\n";
  input += R"({"id":1,"cmd":"vault_current","args":{"x":)" + deep + "}}\n";
  input += R"({"id":2,"cmd":"db_query","args":{"sql":"SELECT ?","params":[)" + deep + "]}}\n";
  input += R"({"id":3,"cmd":"vault_current","args":{"s":"[[[[ in a string ]]]"}})" "\n";
  // Up to the NUL this is a complete request. It must be refused rather than run with the
  // remainder ignored.
  input += nul(R"({"id":4,"cmd":"vault_current"})", "garbage") + "\n";
  input += "{\"" + std::string(5'000'000, 'a') + "\n";
  // The request object and args are two levels, so 510 arrays reach exactly 512 and are answered;
  // the 511 of the next line make 513 and are refused.
  input += R"({"id":5,"cmd":"vault_current","args":{"a":)" + nested(510) + "}}\n";
  input += R"({"id":6,"cmd":"vault_current","args":{"a":)" + nested(511) + "}}\n";
  auto answers = stdio_answers(host, input);
  // An assertion rather than an expectation, since the lines below index the answers by position.
  ASSERT_EQ(answers.size(), 8u);
  for (int i : {0, 1, 2, 7}) EXPECT_EQ(answers[i]["err"], too_deep) << i;
  EXPECT_EQ(answers[3], json::parse(R"({"id":3,"ok":null})"));
  EXPECT_EQ(answers[4]["err"], "requête illisible : caractère nul dans la requête");
  // The request has an unterminated key of five million characters; its answer must not carry that
  // key back.
  EXPECT_LT(answers[5].dump().size(), 400u);
  EXPECT_EQ(answers[5]["err"].get<std::string>().rfind("requête illisible : ", 0), 0u);
  EXPECT_EQ(answers[6], json::parse(R"({"id":5,"ok":null})"));
}

// A call's `bytes` are read apart from the rest of the request (a package
// is megabytes of them); whatever the list holds, the command answers what
// it answers for a plain list.
TEST(Stdio, ByteArgumentsAnswerAsPlainLists) {
  Host host{std::make_shared<RecordingAppHandle>()};
  // A zstd frame of one raw block holding 0, 9, 10, 99, 100 and 255.
  const std::string frame = "[40,181,47,253,32,6,49,0,0,0,9,10,99,100,255]";
  const std::string bad = "invalid args `bytes` for command `zstd_decode`: ";
  // The values in the first case have one, two and three digits, with both ends of the byte range.
  // The other cases each hold one fault, except the empty list, which is a valid argument and
  // fails only in the decoder.
  struct Case {
    std::string bytes;
    json answer;
  } cases[] = {
      {frame, {{"ok", {0, 9, 10, 99, 100, 255}}}},
      {"[1,256]", {{"err", bad + "invalid value: integer `256`, expected u8"}}},
      {"[1,-1]", {{"err", bad + "invalid value: integer `-1`, expected u8"}}},
      {"[1,2.5]", {{"err", bad + "invalid type: floating point `2.5`, expected u8"}}},
      {R"([1,"2"])", {{"err", bad + "invalid type: string \"2\", expected u8"}}},
      {"[1,[2]]", {{"err", bad + "invalid type: sequence, expected u8"}}},
      {"{}", {{"err", bad + "invalid type: map, expected a sequence"}}},
      {"[]", {{"err", "décompression zstd échouée : incomplete frame"}}},
  };
  std::string input;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    input += R"({"id":)" + std::to_string(i) + R"(,"cmd":"zstd_decode","args":{"bytes":)" + cases[i].bytes + "}}\n";
  auto answers = stdio_answers(host, input);
  ASSERT_EQ(answers.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    json expected = cases[i].answer;
    // The id is the index of the case. Adding it to a copy allows the whole answer to be compared,
    // so an extra key would fail too.
    expected["id"] = i;
    EXPECT_EQ(answers[i], expected) << cases[i].bytes;
  }

  // Only the call's own argument is gathered: lists of numbers elsewhere
  // (a statement's parameters) stay lists.
  auto read = read_request_json(R"({"args":{"bytes":[1,2],"x":{"bytes":[3]}},"bytes":[4]})");
  ASSERT_TRUE(read);
  // The gathered list is held as a binary value, so code that reads args.bytes must not expect a
  // JSON array there.
  EXPECT_TRUE((*read)["args"]["bytes"].is_binary());
  EXPECT_EQ((*read)["args"]["x"], json::parse(R"({"bytes":[3]})"));
  EXPECT_EQ((*read)["bytes"], json::parse("[4]"));
}

// The limit is 3 and must be passed, not just met: nested(3) is false and nested(4) true. Braces
// count like brackets, and closing ones are subtracted, so four lists side by side are still one
// level deep.
TEST(Nesting, CountsBracketsOutsideStringsOnly) {
  struct Case {
    std::string text;
    bool deeper;
  } cases[] = {
      {nested(3), false},
      {nested(4), true},
      {R"({"a":{"b":[1]}})", false},
      {R"({"a":{"b":[[1]]}})", true},
      {R"(["[[[[[[", "\"[[[["])", false},
      {R"([[["\\"],[[1]]]])", true},
      {"[1],[2],[3],[4]", false},
  };
  // The case with "\\" holds an escaped backslash, so the next quote ends the string. The depth
  // then goes 3, 2, 3, 4 and passes the limit. In the case with \" the quote is escaped and the
  // brackets after it stay text.
  for (const auto& c : cases) EXPECT_EQ(nests_deeper_than(c.text, 3), c.deeper) << c.text;
}

// A writer that called itself once per level would need 200001 nested calls for this value and
// could exhaust the stack.
TEST_F(VaultTest, DeepParamsAreStoredAsTextWithoutRecursion) {
  ok("db_exec", {{"sql", "CREATE TABLE t(v)"}, {"params", json::array()}});
  // Built here, not read from a line: no reader stands in the way.
  json deep = json::array();
  // Moving hands each level over to the next. Copying would duplicate the entire nest at every
  // turn.
  for (int i = 0; i < 200000; ++i) deep = json::array({std::move(deep)});
  ok("db_exec", {{"sql", "INSERT INTO t VALUES (?)"}, {"params", json::array({std::move(deep)})}});
  auto length = ok("db_query", {{"sql", "SELECT length(v) AS n, substr(v, 1, 3) AS s FROM t"}, {"params", json::array()}});
  // The empty array wrapped 200000 times makes 200001 pairs of brackets, hence 400002 characters.
  EXPECT_EQ(length, json::parse(R"([{"n":400002,"s":"[[["}])"));
  // The text is the compact one, keys in byte order, as before.
  EXPECT_EQ(compact_json_text(json::parse(R"({"b":[1,{"d":null,"c":"é"}],"a":2.5,"e":{}})")),
            R"({"a":2.5,"b":[1,{"c":"é","d":null}],"e":{}})");
}

TEST(Nesting, TheLimitIs512Levels) {
  // The text is bare here, with no request object around it, so all 512 levels are arrays.
  EXPECT_TRUE(read_request_json(nested(512)));
  auto refused = read_request_json(nested(513));
  ASSERT_FALSE(refused);
  EXPECT_EQ(unreadable_request_text(refused.error()), "requête illisible : imbrication au-delà de 512 niveaux");
}

// A vault whose database lives on the device is followed only to its own
// folder: any folder holding a database is not enough.
TEST(Relocation, DeviceDatabaseFollowsOnlyTheSameFolder) {
  TempDir tmp;
  EnvGuard env{{"HOME", (tmp / "maison").string()}, {"VEROLUNE_ICLOUD_ESSAI", std::nullopt}};
  fs::create_directories(tmp / "maison");
  Host host{std::make_shared<RecordingAppHandle>()};
  const fs::path parent = tmp / "nuage";
  // The vault folder and its database are in separate places, so moving the folder leaves the
  // database where it is.
  install_vault(host, parent / "L2", tmp / "appareil" / "verolune.db");

  // Gone, and beside it another vault's folder: stay.
  fs::create_directories(parent / "autre");
  // An empty file is enough to make this folder look like a vault by name, which is the false lead
  // being tested.
  write_file(parent / "autre" / "verolune.db", "");
  // Moved out of the parent folder altogether, so the only neighbour left to find is the wrong
  // one.
  fs::rename(parent / "L2", tmp / "debranche");
  auto root = vault_root_copy(host.vault());
  ASSERT_TRUE(root) << root.error();
  // The old path is kept even though nothing exists there any more.
  EXPECT_EQ(*root, parent / "L2");

  // The same folder back under another name (with a database file in it,
  // so that it can be found): followed.
  fs::remove_all(parent / "autre");
  write_file(tmp / "debranche" / "verolune.db", "");
  // A rename changes the path but not the directory itself, so this is the very folder that left,
  // unlike the one created beside it earlier.
  fs::rename(tmp / "debranche", parent / "L2 bis");
  root = vault_root_copy(host.vault());
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(*root, parent / "L2 bis");
}

}  // namespace
}  // namespace verolune::test
