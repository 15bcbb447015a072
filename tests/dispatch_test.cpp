/*
 * Sends invocations to a Host and checks how they are answered: a name is looked up, its arguments
 * are decoded, the body runs, and one JSON text goes back through the respond callback. Failures
 * are tried at each of these stages, since the page sees just the text. Some tests pass a
 * CommandSpec of their own straight to invoke_command to see what a throwing body does to the
 * reply and to the vault lock, which stays poisoned once a body has thrown while holding it.
 */
#include <gtest/gtest.h>

#include "lib/adapters.hpp"
#include "support.hpp"

using namespace verolune;
using namespace verolune::test;
using nlohmann::json;

namespace {

// Each test's hosts remember their vault inside a scratch home of the test.
class Dispatch : public ::testing::Test {
 protected:
  ScratchHome scratch_home;
  // Returns a temporary, which the caller's variable is built from directly, so Host needs neither
  // copy nor move.
  static Host make_host() { return Host(std::make_shared<RecordingAppHandle>()); }
};

// The same fixture under a second suite name, so that the lock test can be selected by itself.
class VaultLock : public Dispatch {};

}  // namespace

TEST_F(Dispatch, NamesMatchByteForByte) {
  auto host = make_host();
  for (const char* name : {"vault_Open", "vault_open ", "VAULT_CURRENT", "plugin:dialog|open", ""}) {
    // The lookup neither trims nor folds case, and an unknown name is quoted back as it was sent.
    // The empty name leaves two spaces in the message.
    auto a = call(host, name);
    EXPECT_FALSE(a.found) << name;
    EXPECT_EQ(a.error(), std::string("Command ") + name + " not found");
  }
  // A command is found whether or not a vault is open.
  EXPECT_TRUE(call(host, "vault_current").found);
}

TEST_F(Dispatch, DecodingErrorsNameKeyCommandAndDetail) {
  // No vault is open here, so receiving the decoding error also shows that arguments are checked
  // before the body asks for one.
  auto host = make_host();
  struct Case {
    const char* cmd;
    // One case is an array rather than an object. It has no keys, so the first key wanted, sql, is
    // reported missing.
    json args;
    // "invalid type" answers the wrong kind of JSON, such as 1.5 for a u64; "invalid value"
    // answers an integer out of range, such as -1 for a u64 or 256 for a u8. A fault inside a list
    // is reported under the argument's name, without its position.
    std::string expected;
  } cases[] = {
      {"db_exec", {{"sql", "SELECT 1"}},
       "invalid args `params` for command `db_exec`: command db_exec missing required key params"},
      {"db_exec", {{"sql", "SELECT 1"}, {"params", nullptr}},
       "invalid args `params` for command `db_exec`: invalid type: null, expected a sequence"},
      {"db_exec", {{"sql", 5}, {"params", json::array()}},
       "invalid args `sql` for command `db_exec`: invalid type: integer `5`, expected a string"},
      // only the first bad argument is reported
      {"db_exec", {{"sql", nullptr}, {"params", 3}},
       "invalid args `sql` for command `db_exec`: invalid type: null, expected a string"},
      {"db_exec", json::array({"SELECT 1"}),
       "invalid args `sql` for command `db_exec`: command db_exec missing required key sql"},
      {"journal_lister", {{"conteneur", "oui"}},
       "invalid args `conteneur` for command `journal_lister`: invalid type: string \"oui\", expected a boolean"},
      {"icloud_attendre", {{"rel", "a"}, {"secondes", 1.5}},
       "invalid args `secondes` for command `icloud_attendre`: invalid type: floating point `1.5`, expected u64"},
      {"icloud_attendre", {{"rel", "a"}, {"secondes", -1}},
       "invalid args `secondes` for command `icloud_attendre`: invalid value: integer `-1`, expected u64"},
      {"vault_write", {{"rel", "a"}, {"bytes", {1, 256}}},
       "invalid args `bytes` for command `vault_write`: invalid value: integer `256`, expected u8"},
      {"vault_write", {{"rel", "a"}, {"bytes", {1, "2"}}},
       "invalid args `bytes` for command `vault_write`: invalid type: string \"2\", expected u8"},
      {"journal_supprimer", {{"appareil", "mac"}, {"noms", {"a", 2}}},
       "invalid args `noms` for command `journal_supprimer`: invalid type: integer `2`, expected a string"},
      {"icloud_activer", {{"exclure", {{"a", 1}}}},
       "invalid args `exclure` for command `icloud_activer`: invalid type: map, expected a sequence"},
      {"db_batch", {{"stmts", {42}}},
       "invalid args `stmts` for command `db_batch`: invalid type: integer `42`, expected struct Stmt"},
      {"db_batch", {{"stmts", {json::array()}}},
       "invalid args `stmts` for command `db_batch`: invalid length 0, expected struct Stmt with 2 elements"},
      {"db_batch", {{"stmts", {{"a", json::array(), 3}}}},
       "invalid args `stmts` for command `db_batch`: invalid length 3, expected fewer elements in array"},
      {"db_batch", {{"stmts", {{{"params", json::array()}}}}},
       "invalid args `stmts` for command `db_batch`: missing field `sql`"},
      {"db_batch", {{"stmts", {{{"sql", "SELECT 1"}, {"params", nullptr}}}}},
       "invalid args `stmts` for command `db_batch`: invalid type: null, expected a sequence"},
  };
  for (const auto& c : cases) {
    auto a = call(host, c.cmd, c.args);
    EXPECT_FALSE(a.ok) << c.cmd << " " << c.args.dump();
    EXPECT_EQ(a.error(), c.expected) << c.args.dump();
  }
}

TEST_F(Dispatch, OptionalArgumentsTakeNullOrAbsenceAsNone) {
  auto host = make_host();
  // Decoding succeeds, so the body runs and answers that no vault is open.
  for (json args : {json::object(), json{{"conteneur", nullptr}}}) {
    auto a = call(host, "journal_empreinte", args);
    // rfind with position 0 looks at the start of the text alone and gives 0 just when the text
    // begins with those words.
    EXPECT_NE(a.error().rfind("invalid args", 0), 0u) << a.error();
  }
  // An empty list is a valid argument; the error comes from the decoder, so the body did run.
  auto with_bytes = call(host, "zstd_decode", {{"bytes", json::array()}});
  EXPECT_EQ(with_bytes.error(), "décompression zstd échouée : incomplete frame");
}

TEST_F(Dispatch, InjectedNamesInThePageObjectAreIgnored) {
  auto host = make_host();
  auto a = call(host, "vault_current", {{"vault", "x"}, {"app", 1}, {"autre", true}});
  ASSERT_TRUE(a.ok);
  // With no vault open the command answers null, and none of the extra keys gets in the way.
  EXPECT_TRUE(a.value.is_null());
}

TEST_F(Dispatch, BytesPayloadIsRefusedPerKey) {
  auto host = make_host();
  std::promise<std::string> p;
  Invocation inv;
  inv.name = "vault_read";
  inv.bytes_payload = true;
  // The reply text is JSON even for an error, so the message arrives as a quoted string and is
  // parsed to get the plain words.
  inv.respond = [&](bool, std::string t) { p.set_value(json::parse(t).get<std::string>()); };
  // Asserted before the wait below: if the invocation were not taken, respond might not run and
  // get() would block.
  ASSERT_TRUE(handle_invoke(host, std::move(inv)));
  EXPECT_EQ(p.get_future().get(),
            "invalid args `rel` for command `vault_read`: command vault_read expected a value for key rel but the "
            "IPC call used a bytes payload");
}

TEST_F(VaultLock, AFaultWhileHoldingTheLockPoisonsItAnErrorAnswerDoesNot) {
  TempDir tmp;
  auto host = make_host();
  install_vault(host, tmp / "coffre");
  // An Err returned by the callback is an ordinary answer and leaves the lock usable. The
  // exception further down passes through with_open to the caller and marks the lock on its way.
  auto err = host.vault().with_open<int>(false, [](ActiveVault&) -> Result<int> { return Err{"non"}; });
  EXPECT_FALSE(err.ok());
  EXPECT_FALSE(host.vault().poisoned());
  EXPECT_THROW(host.vault().with_open<int>(false, [](ActiveVault&) -> Result<int> { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_TRUE(host.vault().poisoned());
}

TEST_F(Dispatch, FixedRepliesAndTexts) {
  auto host = make_host();
  // Compares the raw text, because comparing parsed objects would not notice a change in the order
  // of the keys.
  EXPECT_EQ(call(host, "icloud_progression").text,
            R"({"envoi":{"fait":0,"total":0},"reception":{"fait":0,"total":0},"mesure":false})");
  EXPECT_EQ(call(host, "vault_adopter_reprise").error(), "la reprise d'un ancien dossier n'existe que sur Android");
  {
    // Each guard has its own block, so this one is gone before the next sets other values.
    EnvGuard env{{"HOME", "/maison"}};
    EXPECT_EQ(call(host, "vault_default_root").value, "/maison/VEROLUNE");
  }
  {
    // nullopt leaves a variable unset. All three are cleared so that none of them can supply a
    // home folder.
    EnvGuard env{{"HOME", std::nullopt}, {"USERPROFILE", std::nullopt}, {"HOMEDRIVE", std::nullopt}};
    EXPECT_EQ(call(host, "vault_default_root").error(), "dossier personnel introuvable");
  }
}

TEST_F(Dispatch, UploadReportForAVaultOutsideIcloudIsEmpty) {
  TempDir tmp;
  // A value inherited from the environment could make a folder count as iCloud, so it is cleared
  // before the vault is opened.
  EnvGuard env{{"VEROLUNE_ICLOUD_ESSAI", std::nullopt}};
  auto host = make_host();
  install_vault(host, tmp / "coffre");
  auto a = call(host, "icloud_envois");
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(a.text,
            R"({"envoyes":0,"enCours":0,"bloques":0,"octetsBloques":0,"quotaPlein":false,"journalBloque":false,"message":null,"exemples":[]})");
}

TEST_F(Dispatch, AsynchronousCommandsAnswerFromTheirTasks) {
  auto host = make_host();
  // Declared after host and so destroyed first. A future from std::async waits for its thread in
  // its destructor, so no call outlives the host it refers to.
  std::vector<std::future<Answer>> pending;
  for (int i = 0; i < 32; ++i)
    pending.push_back(std::async(std::launch::async, [&] { return call(host, "icloud_progression"); }));
  for (auto& f : pending) EXPECT_TRUE(f.get().ok);
}

namespace {

// Bodies outside the command table that end abnormally, with or without
// the vault lock held.
Reply throws_outside_the_lock(Host&, const Args&) { throw std::runtime_error("hors du verrou"); }
// The exception leaves with_open, so the return below it is not reached; it is there for the
// types.
Reply throws_holding_the_lock(Host& h, const Args&) {
  auto r = h.vault().with_open<std::string>(false, [](ActiveVault&) -> Result<std::string> {
    throw std::runtime_error("sous le verrou");
  });
  return r;
}
// An int has no what() to quote, so the answer to this one must be a fixed text.
Reply throws_something_else(Host&, const Args&) { throw 42; }

// Skips the lookup by name, so a spec that is not in the command table can be run through the same
// decoding and error handling.
Answer run_spec(Host& host, const CommandSpec& spec, json args = json::object()) {
  // Shared with the callback because an Async body may answer from another thread: set_value can
  // still be finishing when get() returns and this function's locals go away.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  Invocation inv;
  inv.name = std::string(spec.name);
  inv.args = std::move(args);
  inv.respond = [promise](bool ok, std::string text) {
    Answer a;
    a.ok = ok;
    a.value = json::parse(text);
    a.text = text;
    promise->set_value(std::move(a));
  };
  invoke_command(host, spec, std::move(inv));
  return future.get();
}

}  // namespace

TEST_F(Dispatch, ABodyThatEndsAbnormallyIsAnsweredAndPoisonsOnlyAHeldLock) {
  // Static storage keeps the specs valid for as long as a task might refer to them.
  static const CommandSpec outside_sync{"essai_hors", CommandMode::Sync, {}, throws_outside_the_lock};
  static const CommandSpec outside_async{"essai_hors", CommandMode::Async, {}, throws_outside_the_lock};
  static const CommandSpec other_async{"essai_autre", CommandMode::Async, {}, throws_something_else};
  static const CommandSpec held_sync{"essai_sous", CommandMode::Sync, {}, throws_holding_the_lock};
  static const CommandSpec held_async{"essai_sous", CommandMode::Async, {}, throws_holding_the_lock};
  // Its body would poison the lock if it ran, so a lock left intact proves that the missing rel
  // stopped the call first.
  static const CommandSpec decoded{"essai_args", CommandMode::Async, {{"rel", ArgKind::Text}}, throws_holding_the_lock};
  const json no_params = {{"sql", "SELECT 1 AS un"}, {"params", json::array()}};

  // Each mode gets a new host and vault, since a poisoned lock stays so and would spoil the second
  // round.
  for (const CommandSpec* held : {&held_sync, &held_async}) {
    TempDir tmp;
    auto host = make_host();
    install_vault(host, tmp / "coffre");
    for (const CommandSpec* outside : {&outside_sync, &outside_async}) {
      auto a = run_spec(host, *outside);
      EXPECT_FALSE(a.ok);
      EXPECT_EQ(a.error(), "erreur interne : hors du verrou");
    }
    EXPECT_EQ(run_spec(host, other_async).error(), "erreur interne : exception inconnue");
    // A decoding error comes before the body: nothing runs, nothing poisons.
    EXPECT_EQ(run_spec(host, decoded).error(),
              "invalid args `rel` for command `essai_args`: command essai_args missing required key rel");
    EXPECT_FALSE(host.vault().poisoned());
    // Four failed calls have gone by, and the vault still answers queries.
    EXPECT_TRUE(call(host, "db_query", no_params).ok);

    // The call that fails gets its own exception's text; it is the calls after it that hear of the
    // poisoned lock.
    EXPECT_EQ(run_spec(host, *held).error(), "erreur interne : sous le verrou");
    EXPECT_TRUE(host.vault().poisoned());
    EXPECT_EQ(call(host, "db_query", no_params).error(), "poisoned lock: another task failed inside");
    // Opening the vault again does not clear the poison.
    EXPECT_EQ(call(host, "vault_open", {{"root", (tmp / "coffre").string()}}).error(),
              "poisoned lock: another task failed inside");
  }
}
