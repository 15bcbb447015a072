#include "vault_moves.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>

#include "database.hpp"
#include "errors.hpp"
#include "opening.hpp"
#include "path_relations.hpp"
#include "paths.hpp"
#include "text.hpp"

namespace verolune {

namespace fs = std::filesystem;

namespace {

// The root without a trailing separator, so that its last component is its
// folder name.
fs::path without_trailing_separator(const fs::path& p) {
  if (!p.has_filename() && p.has_relative_path()) return p.parent_path();
  return p;
}

}  // namespace

Status check_not_in_icloud(const fs::path& current, const fs::path& target) {
  if (placed_in_icloud(current)) return Err{"tes cours sont dans iCloud : ce dossier se gère depuis le réglage iCloud"};
  if (placed_in_icloud(target))
    return Err{
        "ce dossier est dans iCloud Drive. Pour mettre tes cours dans iCloud, passe par le bouton « Mettre mes cours "
        "dans iCloud » : il garde la base de révision sur l'appareil, là où iCloud ne peut pas l'abîmer."};
  return ok_status();
}

Result<std::string> move_vault_folder(AppHandle& app, Vault& vault, const fs::path& target) {
  return vault.with_state<std::string>([&](std::optional<ActiveVault>& cur) -> Result<std::string> {
    if (!cur) return Err{std::string(kVaultNotOpen)};
    const fs::path root = cur->root;
    if (lexical_relation(target, root) == PathRelation::Same) return Err{"c'est déjà le nom et l'emplacement actuels"};
    if (path_relation(target, root) == PathRelation::Inside)
      return Err{"le nouvel emplacement ne peut pas être à l'intérieur du dossier déplacé"};
    if (something_at(target))
      return Err{"« " + path_text(target) +
                 " » existe déjà. Choisis un autre nom : fusionner deux dossiers effacerait l'un des deux."};
    if (auto c = check_not_in_icloud(root, target); !c) return c.take_error();

    ActiveVault old = std::move(*cur);
    cur.reset();
    // The database must let go before its folder gets another path; while a
    // statement is unfinished it refuses, and the vault stays as it was.
    if (int rc = old.connection.try_close(); rc != SQLITE_OK) {
      std::string why = sqlite3_errmsg(old.connection.get());
      cur = std::move(old);
      return Err{"la base est occupée, réessaie dans un instant : " + why};
    }

    if (::rename(root.c_str(), target.c_str()) != 0) {
      std::string why = errno_text(errno);
      fs::path db = root / kDatabaseName;
      auto reopened = open_vault_database(db);
      if (!reopened) return reopened.take_error();
      cur = make_active_vault(root, old.last_vault_file, std::move(*reopened), db, old.lock);
      return Err{"déplacement impossible : " + why +
                 ". Si le nouvel emplacement est sur un autre disque, passe par « Changer de dossier » : il copie "
                 "tout au lieu de déplacer."};
    }
    // From here the folder has its new path: a failure leaves no vault open
    // rather than one whose root and database disagree.
    if (auto conv = convert_legacy_database(target); !conv) return conv.take_error();
    fs::path db = target / kDatabaseName;
    auto conn = open_vault_database(db);
    if (!conn) return conn.take_error();
    widen_vault_scopes(app, target);
    // The lock file moved with the folder: the lock goes on as it was.
    cur = make_active_vault(target, old.last_vault_file, std::move(*conn), db, old.lock);
    return path_text(target);
  });
}

Result<std::string> vault_rename(AppHandle& app, Vault& vault, const std::string& nom) {
  std::string name(trim_white_space(nom));
  if (name.empty()) return Err{"il faut un nom de dossier"};
  // A NUL would end the name at the system call: "a\0b" would rename the
  // folder to "a".
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos || name == "." || name == "..")
    return Err{"« " + cut_echo(nul_shown(name)) + " » n'est pas un nom de dossier valable"};
  auto target = vault.with_open<fs::path>(false, [&](ActiveVault& v) -> Result<fs::path> {
    fs::path root = without_trailing_separator(v.root);
    if (!root.has_relative_path() || !root.has_parent_path()) return Err{"le coffre n'a pas de dossier parent"};
    return root.parent_path() / name;
  });
  if (!target) return target.take_error();
  return move_vault_folder(app, vault, *target);
}

Result<std::string> vault_move_to(AppHandle& app, Vault& vault, const std::string& parent) {
  if (auto nul = nul_path_refusal(parent)) return Err{*nul};
  fs::path expanded = expand_home_prefix(parent);
  std::error_code ec;
  if (!fs::is_directory(expanded, ec)) return Err{"dossier d'accueil introuvable : " + cut_echo(path_text(expanded))};
  auto target = vault.with_open<fs::path>(false, [&](ActiveVault& v) -> Result<fs::path> {
    fs::path name = without_trailing_separator(v.root).filename();
    if (name.empty()) return Err{"le coffre n'a pas de nom de dossier"};
    return expanded / path_text(name);
  });
  if (!target) return target.take_error();
  return move_vault_folder(app, vault, *target);
}

}  // namespace verolune
