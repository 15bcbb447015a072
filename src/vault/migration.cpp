/*
 * Copies the open vault to another folder and makes the copy the active vault. The target is
 * checked and created, its folder lock is taken, then the database is copied, followed by the
 * content folders. The active vault is replaced last, so an error on the way leaves the program on
 * the old one. The source files are read and left in place.
 */
#include "migration.hpp"

#include "database.hpp"
#include "errors.hpp"
#include "file_io.hpp"
#include "folder_lock.hpp"
#include "icloud_activation.hpp"
#include "opening.hpp"
#include "path_relations.hpp"
#include "paths.hpp"
#include "sizing.hpp"
#include "tree.hpp"
#include "vault_moves.hpp"

namespace verolune {

namespace fs = std::filesystem;

Status check_new_vault_folder(const fs::path& root, const fs::path& target) {
  // The relation is that of the target to the root: with root "/a/v", the target "/a/v/new" is
  // Inside and "/a" is Contains.
  switch (path_relation(target, root)) {
    case PathRelation::Same: return Err{"c'est déjà le dossier utilisé"};
    case PathRelation::Inside: return Err{"le nouveau dossier ne peut pas être à l'intérieur de l'actuel"};
    case PathRelation::Contains: return Err{"le nouveau dossier ne peut pas contenir l'actuel"};
    case PathRelation::Apart: break;
  }
  return ok_status();
}

Status copy_tree_for_migration(const fs::path& source, const fs::path& target, std::uint64_t& files,
                               std::uint64_t& bytes) {
  // Everything is copied, hidden names included.
  TreeCopy how;
  how.copy_file = [&](const fs::path& from, const fs::path& to) -> Status {
    // The name given for a refusal starts at the copied folder itself: under source "/v/Decks",
    // the file "/v/Decks/a.txt" is called "Decks/a.txt".
    if (auto refused = special_file_refusal(from, path_text(from.lexically_relative(source.parent_path())))) return Err{*refused};
    // Never over a file already there: the user was asked for an empty folder.
    std::error_code ec = copy_file_keeping_time(from, to, fs::copy_options::none);
    if (ec) return Err{copy_file_error_text(from, io_error_text(ec))};
    files += 1;
    auto n = fs::file_size(to, ec);
    // A size that cannot be read leaves the byte total as it was; the file is copied and counted
    // all the same.
    if (!ec) bytes += n;
    return ok_status();
  };
  return copy_tree(source, target, how);
}

Result<MigratedVault> vault_migrate(AppHandle& app, Vault& vault, const std::string& to) {
  // Before the lock and before any folder is made for it.
  if (auto nul = nul_path_refusal(to)) return Err{*nul};
  const fs::path target = expand_home_prefix(to);
  return vault.with_state<MigratedVault>([&](std::optional<ActiveVault>& cur) -> Result<MigratedVault> {
    if (!cur) return Err{std::string(kVaultNotOpen)};
    const fs::path root = cur->root;
    if (auto c = check_new_vault_folder(root, target); !c) return c.take_error();
    if (auto c = check_not_in_icloud(root, target); !c) return c.take_error();
    if (auto made = create_folder_all(target); !made) return made.take_error();
    // This has to come before the copy, which creates a database at that very place.
    if (has_vault_database(target))
      return Err{
          "ce dossier contient déjà un coffre Verolune. Choisis un dossier vide ou neuf : fusionner deux bases n'est "
          "pas possible sans risquer des doublons."};
    const fs::path db = target / kDatabaseName;
    auto held = lock_vault_folder(vault_lock_file(target, db, false), path_text(target));
    if (!held) return held.take_error();
    if (auto copied = copy_database_to(cur->connection, path_text(db)); !copied)
      return Err{"copie de la base impossible : " + copied.error()};
    // The count starts at 1 for the database just copied; its size follows below, and the content
    // folders add to both totals.
    MigratedVault out{path_text(target), path_text(db), 1, 0};
    std::error_code ec;
    auto size = fs::file_size(db, ec);
    if (!ec) out.bytes = size;
    for (const char* name : kContentFolders)
      if (auto c = copy_tree_for_migration(root / name, target / name, out.files, out.bytes); !c)
        return c.take_error();
    auto conn = open_vault_database(db);
    if (!conn) return conn.take_error();
    widen_vault_scopes(app, target);
    // The new folder's lock moves into the active vault along with the connection, so it stays
    // held after this function returns.
    cur = make_active_vault(target, last_vault_file_path(app), std::move(*conn), db, std::move(held->lock));
    return out;
  });
}

}  // namespace verolune
