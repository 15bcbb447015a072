// The table of the host's commands: names, argument keys and kinds in
// decoding order, mode, and the body each one runs.
#include <array>
#include <span>

#include "../progression_icloud/progression.hpp"
#include "../vault/database.hpp"
#include "../vault/file_commands.hpp"
#include "../vault/finding.hpp"
#include "../vault/icloud_activation.hpp"
#include "../vault/icloud_waiting.hpp"
#include "../vault/journal.hpp"
#include "../vault/migration.hpp"
#include "../vault/opening.hpp"
#include "../vault/sizing.hpp"
#include "../vault/uploads.hpp"
#include "../vault/vault_moves.hpp"
#include "adapters.hpp"
#include "args.hpp"
#include "dispatch.hpp"
#include "replies.hpp"

namespace verolune {

namespace {

using Mode = CommandMode;
using Command = CommandSpec;
using K = ArgKind;

template <std::size_t N>
struct Fixed {
  char text[N];
  constexpr Fixed(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

// ordered_json keeps the keys in the order they are set, where plain json would sort them by name.
// With 3 files and 2048 bytes the page gets {"fichiers":3,"octets":2048}.
Reply reply_vault_size(const VaultSize& s) {
  nlohmann::ordered_json r;
  r["fichiers"] = s.fichiers;
  r["octets"] = s.octets;
  return reply_record(r);
}

// The keys are the page's spelling, not the members': db_path goes out as "dbPath". Renaming a
// member here is free, renaming a key changes what the page reads.
Reply reply_migrated_vault(const MigratedVault& m) {
  nlohmann::ordered_json r;
  r["root"] = m.root;
  r["dbPath"] = m.db_path;
  r["files"] = m.files;
  r["bytes"] = m.bytes;
  return reply_record(r);
}

// Commands whose body comes with later work answer this after their
// arguments were decoded.
template <Fixed Name>
Reply not_yet(Host&, const Args&) {
  return Err{std::string("commande pas encore disponible : ") + Name.text};
}

// Built on the first call and never changed afterwards, so pointers and references to its entries
// stay valid while tasks run. In each entry the position of a key is the index its body reads: for
// vault_write, "rel" is a.text(0) and "bytes" is a.bytes(1). Adding, removing or moving a key
// means renumbering the body, and the accessor must suit the ArgKind. A wrong index or kind still
// compiles; it throws at the call, from at() or std::get, and run_command turns that into an
// internal error reply.
const std::vector<Command>& table() {
  static const std::vector<Command> t = {
      {"db_exec", Mode::Sync, {{"sql", K::Text}, {"params", K::JsonList}},
       [](Host& h, const Args& a) { return map_reply(db_exec(h.vault(), a.text(0), a.json_list(1)), reply_u64); }},
      {"db_query", Mode::Sync, {{"sql", K::Text}, {"params", K::JsonList}},
       [](Host& h, const Args& a) -> Reply { return db_query(h.vault(), a.text(0), a.json_list(1)); }},
      {"db_batch", Mode::Sync, {{"stmts", K::StmtList}},
       [](Host& h, const Args& a) { return map_reply(db_batch(h.vault(), a.stmts(0)), reply_u64); }},
      {"sqlite_query_file", Mode::Sync, {{"rel", K::Text}, {"sql", K::Text}, {"params", K::JsonList}},
       [](Host& h, const Args& a) -> Reply {
         // No map_reply here: the query's result becomes the Reply as it stands, with no second
         // encoding of its text.
         return sqlite_query_file(h.vault(), a.text(0), a.text(1), a.json_list(2));
       }},
      {"zstd_decode", Mode::Sync, {{"bytes", K::Bytes}},
       [](Host&, const Args& a) { return map_reply(zstd_decode(a.bytes(0)), reply_bytes); }},
      {"vault_open", Mode::Sync, {{"root", K::Text}},
       [](Host& h, const Args& a) {
         // The lambda runs only on success; map_reply hands an error on before any encoding takes
         // place.
         return map_reply(vault_open(h.app(), h.vault(), a.text(0)),
                          [](const OpenedVault& o) { return reply_record(opened_vault_json(o)); });
       }},
      {"vault_find_existing", Mode::Sync, {{"precedent", K::OptText}},
       [](Host& h, const Args& a) { return reply_text_or_null(vault_find_existing(h.app(), a.opt_text(0))); }},
      {"vault_default_root", Mode::Sync, {},
       [](Host&, const Args&) { return map_reply(vault_default_root(), reply_text); }},
      {"vault_current", Mode::Sync, {},
       [](Host& h, const Args&) { return map_reply(vault_current(h.vault()), reply_text_or_null); }},
      {"vault_adopter_reprise", Mode::Sync, {},
       [](Host&, const Args&) { return map_reply(vault_adopter_reprise(), reply_text); }},
      {"vault_rename", Mode::Sync, {{"nom", K::Text}},
       [](Host& h, const Args& a) { return map_reply(vault_rename(h.app(), h.vault(), a.text(0)), reply_text); }},
      {"vault_move_to", Mode::Sync, {{"parent", K::Text}},
       [](Host& h, const Args& a) { return map_reply(vault_move_to(h.app(), h.vault(), a.text(0)), reply_text); }},
      {"vault_path", Mode::Sync, {{"rel", K::Text}},
       [](Host& h, const Args& a) { return map_reply(vault_path(h.vault(), a.text(0)), reply_text); }},
      {"vault_exists", Mode::Sync, {{"rel", K::Text}},
       [](Host& h, const Args& a) { return map_reply(vault_exists(h.vault(), a.text(0)), reply_bool); }},
      {"vault_read", Mode::Sync, {{"rel", K::Text}},
       [](Host& h, const Args& a) { return map_reply(vault_read(h.vault(), a.text(0)), reply_bytes); }},
      {"vault_read_text", Mode::Sync, {{"rel", K::Text}},
       [](Host& h, const Args& a) { return map_reply(vault_read_text(h.vault(), a.text(0)), reply_text); }},
      {"vault_write", Mode::Sync, {{"rel", K::Text}, {"bytes", K::Bytes}},
       [](Host& h, const Args& a) { return map_reply(vault_write(h.vault(), a.text(0), a.bytes(1)), reply_text); }},
      {"vault_write_text", Mode::Sync, {{"rel", K::Text}, {"text", K::Text}},
       [](Host& h, const Args& a) {
         return map_reply(vault_write_text(h.vault(), a.text(0), a.text(1)), reply_text);
       }},
      {"vault_list", Mode::Sync, {{"rel", K::Text}},
       [](Host& h, const Args& a) { return map_reply(vault_list(h.vault(), a.text(0)), reply_list_entries); }},
      {"vault_scan", Mode::Sync, {{"rel", K::Text}},
       [](Host& h, const Args& a) { return map_reply(vault_scan(h.vault(), a.text(0)), reply_scan_entries); }},
      {"vault_move", Mode::Sync, {{"from", K::Text}, {"to", K::Text}},
       [](Host& h, const Args& a) { return map_reply(vault_move(h.vault(), a.text(0), a.text(1)), reply_text); }},
      {"vault_mkdir", Mode::Sync, {{"rel", K::Text}},
       [](Host& h, const Args& a) {
         // Unit carries no value, so success is answered with the JSON text null, which the page
         // can tell from an error by the ok flag.
         return map_reply(vault_mkdir(h.vault(), a.text(0)), [](Unit) { return reply_null(); });
       }},
      {"vault_remove", Mode::Sync, {{"rel", K::Text}},
       [](Host& h, const Args& a) { return map_reply(vault_remove(h.vault(), a.text(0)), reply_bool); }},
      {"vault_retirer_si_vide", Mode::Sync, {{"rel", K::Text}},
       [](Host& h, const Args& a) { return map_reply(vault_retirer_si_vide(h.vault(), a.text(0)), reply_bool); }},
      {"vault_migrate", Mode::Async, {{"to", K::Text}},
       [](Host& h, const Args& a) {
         return map_reply(vault_migrate(h.app(), h.vault(), a.text(0)), reply_migrated_vault);
       }},
      {"vault_taille", Mode::Async, {},
       [](Host& h, const Args&) { return map_reply(vault_taille(h.vault(), h.runtime()), reply_vault_size); }},
      {"journal_ecrire", Mode::Async, {{"appareil", K::Text}, {"nom", K::Text}, {"texte", K::Text}},
       [](Host& h, const Args& a) {
         return map_reply(journal_ecrire(h.vault(), h.runtime(), a.text(0), a.text(1), a.text(2)),
                          [](Unit) { return reply_null(); });
       }},
      {"journal_lire", Mode::Async, {{"appareil", K::Text}, {"nom", K::Text}, {"conteneur", K::OptBool}},
       [](Host& h, const Args& a) {
         // An argument decoded as absent comes back as nullopt and counts as false here, so the
         // body sees a plain bool and cannot tell "left out" from "false".
         return map_reply(journal_lire(h.vault(), h.runtime(), a.text(0), a.text(1), a.opt_bool(2).value_or(false)),
                          reply_text);
       }},
      {"journal_lister", Mode::Async, {{"conteneur", K::OptBool}},
       [](Host& h, const Args& a) {
         return map_reply(journal_lister(h.vault(), h.runtime(), a.opt_bool(0).value_or(false)),
                          [](const std::vector<JournalDevice>& d) { return reply_record(journal_devices_json(d)); });
       }},
      {"journal_empreinte", Mode::Async, {{"moi", K::OptText}},
       [](Host& h, const Args& a) {
         // The optional is passed on without a default, so the body can tell an absent "moi" from
         // an empty text.
         return map_reply(journal_empreinte(h.vault(), h.runtime(), a.opt_text(0)), reply_text);
       }},
      {"journal_supprimer", Mode::Async, {{"appareil", K::Text}, {"noms", K::TextList}},
       [](Host& h, const Args& a) {
         // texts() returns a reference into the decoded arguments, which run_command keeps alive
         // until the body has returned.
         return map_reply(journal_supprimer(h.vault(), a.text(0), a.texts(1)), reply_u64);
       }},
      {"journal_nom_appareil", Mode::Sync, {}, [](Host&, const Args&) { return map_reply(journal_nom_appareil(), reply_text); }},
      {"icloud_etat", Mode::Async, {},
       [](Host& h, const Args&) {
         return map_reply(icloud_etat(h.vault()), [](const IcloudState& s) { return reply_record(icloud_state_json(s)); });
       }},
      {"icloud_activer", Mode::Async, {{"exclure", K::OptTextList}},
       [](Host& h, const Args& a) {
         // An absent "exclure" becomes an empty list: leaving the key out and sending [] come to
         // the same thing.
         return map_reply(icloud_activer(h.app(), h.vault(), a.opt_texts(0).value_or(std::vector<std::string>{})),
                          [](const IcloudActivation& r) { return reply_record(icloud_activation_json(r)); });
       }},
      {"icloud_attendre", Mode::Async, {{"rel", K::Text}, {"secondes", K::OptU64}},
       [](Host& h, const Args& a) {
         // No default is chosen here for "secondes": when it is absent, the body receives nullopt
         // and decides itself.
         return map_reply(icloud_attendre(h.vault(), h.runtime(), a.text(0), a.opt_u64(1)), reply_bool);
       }},
      {"icloud_tout_telecharger", Mode::Async, {},
       [](Host& h, const Args&) { return map_reply(icloud_tout_telecharger(h.vault(), h.runtime()), reply_u64); }},
      {"icloud_envois", Mode::Async, {},
       [](Host& h, const Args&) { return map_reply(icloud_envois(h.vault(), h.runtime()), reply_record); }},
      {"icloud_progression", Mode::Async, {},
       [](Host&, const Args&) { return reply_record(icloud_progression()); }},
  };
  return t;
}

// Exact, case-sensitive match, in table order: were a name listed twice, the first entry would
// win. The pointer leads into the static table, so callers may keep it but never free it.
const Command* find_command(const std::string& name) {
  for (const auto& c : table())
    if (c.name == name) return &c;
  return nullptr;
}

// Both outcomes leave as JSON. A success already holds JSON text and is moved out untouched; an
// error is plain text and is encoded as a JSON string, so that a"b is sent as "a\"b".
void answer(const Invocation& inv, Reply r) {
  if (r) inv.respond(true, std::move(*r));
  else inv.respond(false, json_text(nlohmann::json(r.error())));
}

// Decode, run, answer. A body that ends abnormally is still answered, so
// that the window's write queue never waits for good on a lost reply; the
// vault lock is poisoned only when the fault happened while it was held.
void run_command(Host& host, const Command& cmd, const Invocation& inv) {
  // Declared outside the try so that the handlers can set it and a single answer follows. The
  // empty error is only a starting value, replaced on each path below.
  Reply r = Err{""};
  try {
    // A JsonList argument is a pointer into the call's own JSON, so inv must stay alive and
    // unchanged until the body returns. When decoding fails, the body is not run at all.
    auto args = decode_args(cmd.name, cmd.args, inv.args, inv.bytes_payload);
    if (!args) r = args.take_error();
    else r = cmd.body(host, *args);
  } catch (const std::exception& e) {
    // Also reached when a body reads its arguments with a wrong index or kind, as both exceptions
    // derive from std::exception.
    r = Err{std::string("erreur interne : ") + e.what()};
  } catch (...) {
    r = Err{"erreur interne : exception inconnue"};
  }
  // Kept outside the try: if respond threw inside it, a handler would prepare a second reply,
  // while respond may be called only once.
  answer(inv, std::move(r));
}

}  // namespace

std::size_t command_count() { return table().size(); }

std::string command_not_found_text(const std::string& name) { return "Command " + cut_echo(name) + " not found"; }

// app() dereferences this pointer without a check, so it must not be null.
Host::Host(std::shared_ptr<AppHandle> app) : app_(std::move(app)) {}
// Members are destroyed in reverse order of declaration: the runtime goes first, then the app
// handle and the vault that its tasks use.
Host::~Host() = default;

// Created at the first request, so a host that runs only Sync commands without need of it never
// makes one. call_once lets threads arriving together share a single runtime; if its construction
// throws, the next call tries again.
Runtime& Host::runtime() {
  std::call_once(runtime_once_, [this] { runtime_ = std::make_unique<Runtime>(); });
  return *runtime_;
}

// A Sync command is answered on the caller's thread before this returns; an Async one is answered
// later, from a task.
void invoke_command(Host& host, const CommandSpec& cmd, Invocation inv) {
  if (cmd.mode == Mode::Sync) {
    run_command(host, cmd, inv);
  } else {
    // The call is moved into the task because this function's parameter is gone once it returns.
    // host and cmd are held by reference: cmd lives in the static table, but the caller must keep
    // host alive until the task has ended.
    host.runtime().spawn([&host, &cmd, inv = std::move(inv)]() { run_command(host, cmd, inv); });
  }
}

// On false, respond has not been called. As the call is taken by value, a caller that moves it in
// must keep its own copy of respond and of the name to answer the unknown command.
bool handle_invoke(Host& host, Invocation inv) {
  const Command* cmd = find_command(inv.name);
  if (!cmd) return false;
  invoke_command(host, *cmd, std::move(inv));
  return true;
}

}  // namespace verolune
