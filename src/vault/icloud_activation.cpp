#include "icloud_activation.hpp"

#include <sqlite3.h>
#include <stdio.h>

#include <cerrno>
#include <chrono>
#include <fstream>

#include "database.hpp"
#include "errors.hpp"
#include "file_io.hpp"
#include "folder_lock.hpp"
#include "icloud_rules.hpp"
#include "log.hpp"
#include "opening.hpp"
#include "path_relations.hpp"
#include "paths.hpp"
#include "sizing.hpp"
#include "tree.hpp"

namespace verolune {

namespace fs = std::filesystem;

const char* const kIcloudNoticeText =
    "Tes cours ont été mis dans iCloud : Verolune travaille maintenant dans\n"
    "« iCloud Drive > Verolune », qui reste disponible hors connexion.\n"
    "\n"
    "Ce dossier-ci est une sauvegarde de ce que tu avais avant. Il ne reçoit\n"
    "plus aucune modification, et ce que tu y ajoutes n'apparaîtra pas dans\n"
    "l'application. Pour ajouter un cours, dépose-le dans « iCloud Drive >\n"
    "Verolune », ou importe-le depuis l'application.\n";

namespace {

constexpr const char* kNoContainer =
    "iCloud n'est pas disponible. Vérifie que tu es connecté à iCloud et qu'iCloud Drive est activé pour Verolune "
    "(Réglages > ton nom > iCloud).";

// Companion files SQLite keeps beside a database.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

fs::path with_suffix(const fs::path& p, const char* suffix) { return fs::path(p.native() + suffix); }

// A rename that never replaces what is already at the target (0, or errno).
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int e = errno;
  if (e != EINVAL && e != ENOSYS) return e;
  // A file system without the flag: test, then rename.
  if (name_taken(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Folds the write-ahead log into the database file, so that what the old
// database held is in the file that is set aside. Best effort: a database
// that cannot be opened keeps its companions, which move with it.
void checkpoint(const fs::path& db_file) {
  std::error_code ec;
  if (!fs::is_regular_file(db_file, ec)) return;
  // Only a real database: SQLite would reset the companions of anything else.
  char header[16] = {};
  std::ifstream(db_file, std::ios::binary).read(header, sizeof header);
  if (std::string_view(header, sizeof header) != std::string_view("SQLite format 3\0", 16)) return;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  }
  sqlite3_close_v2(db);
}

std::string set_aside_error_text(int err) { return "mise de côté de l'ancienne base impossible : " + errno_text(err); }

bool is_excluded(const fs::path& p, const std::vector<fs::path>& excluded) {
  for (const auto& e : excluded)
    if (lexical_relation(p, e) == PathRelation::Same) return true;
  return false;
}

std::vector<fs::path> collect_excluded_paths(const std::vector<std::string>& exclure, const fs::path& root) {
  std::vector<fs::path> out;
  for (const auto& rel : exclure)
    if (auto p = join_inside_vault(root, rel)) out.push_back(*p);
  return out;
}

// Copies one file under a hidden temporary name and renames it into place,
// so that a copy cut short never stands under the file's own name (a later
// activation would take it for a file already there).
Status copy_one_into_icloud(const fs::path& from, const fs::path& to, IcloudActivation& counts) {
  const fs::path part = to.parent_path() / ("." + to.filename().native() + ".part");
  std::error_code ec = copy_file_keeping_time(from, part, fs::copy_options::overwrite_existing);
  if (ec) {
    std::error_code ignored;
    fs::remove(part, ignored);
    return Err{copy_file_error_text(from, io_error_text(ec))};
  }
  auto size = fs::file_size(part, ec);
  if (int e = rename_no_replace(part, to); e != 0) {
    std::error_code ignored;
    fs::remove(part, ignored);
    if (e == EEXIST) {
      counts.deja_la += 1;
      return ok_status();
    }
    return Err{copy_file_error_text(from, errno_text(e))};
  }
  counts.fichiers += 1;
  if (!ec) counts.octets += size;
  return ok_status();
}

}  // namespace

nlohmann::ordered_json icloud_state_json(const IcloudState& s) {
  nlohmann::ordered_json r;
  r["disponible"] = s.disponible;
  r["conteneur"] = s.conteneur ? nlohmann::ordered_json(*s.conteneur) : nlohmann::ordered_json(nullptr);
  r["actif"] = s.actif;
  r["donneesPresentes"] = s.donnees_presentes;
  return r;
}

nlohmann::ordered_json icloud_activation_json(const IcloudActivation& a) {
  nlohmann::ordered_json r;
  r["root"] = a.root;
  r["fichiers"] = a.fichiers;
  r["octets"] = a.octets;
  r["dejaLa"] = a.deja_la;
  return r;
}

std::string copy_file_error_text(const fs::path& source, const std::string& error) {
  return "copie de " + path_text(source) + " : " + error;
}

std::string set_aside_database_name(std::uint64_t seconds) {
  return "verolune-avant-" + std::to_string(seconds) + ".db";
}

Status set_aside_device_database(const fs::path& device_db, std::uint64_t seconds) {
  if (!name_taken(device_db)) return ok_status();
  checkpoint(device_db);
  const fs::path dir = device_db.parent_path();
  for (unsigned attempt = 1;; ++attempt) {
    std::string name = set_aside_database_name(seconds);
    if (attempt > 1) name = name.substr(0, name.size() - 3) + "-" + std::to_string(attempt) + ".db";
    const fs::path aside = dir / name;
    bool clash = name_taken(aside);
    for (const char* c : kCompanions) clash = clash || name_taken(with_suffix(aside, c));
    if (clash) continue;
    // Companions first, the database last: until the database itself has
    // moved, a failure can put every companion back where it was.
    std::vector<const char*> moved;
    int failure = 0;
    for (const char* c : kCompanions) {
      if (!name_taken(with_suffix(device_db, c))) continue;
      if (int e = rename_no_replace(with_suffix(device_db, c), with_suffix(aside, c)); e != 0) {
        failure = e;
        break;
      }
      moved.push_back(c);
    }
    if (failure == 0) failure = rename_no_replace(device_db, aside);
    if (failure == 0) return ok_status();
    for (const char* c : moved) ::rename(with_suffix(aside, c).c_str(), with_suffix(device_db, c).c_str());
    if (failure != EEXIST) return Err{set_aside_error_text(failure)};
    // Someone took that name meanwhile: try the next one.
  }
}

Status copy_tree_into_icloud(const fs::path& source, const fs::path& target, IcloudActivation& counts,
                             const std::vector<fs::path>& excluded) {
  if (is_excluded(source, excluded)) return ok_status();
  TreeCopy how;
  // Hidden files and folders stay behind, and so does what the user left out.
  how.skip = [&](const fs::path& from, const std::string& name) {
    return (!name.empty() && name.front() == '.') || is_excluded(from, excluded);
  };
  // Nothing is ever overwritten: what is there, or only announced, counts
  // as already there.
  how.copy_file = [&](const fs::path& from, const fs::path& to) -> Status {
    if (exists_or_placeholder(to)) {
      counts.deja_la += 1;
      return ok_status();
    }
    if (auto refused = special_file_refusal(from, path_text(from.lexically_relative(source.parent_path()))))
      return Err{*refused};
    return copy_one_into_icloud(from, to, counts);
  };
  return copy_tree(source, target, how);
}

void mark_old_folder(const fs::path& root) {
  bool renamed = false;
  for (auto name : kSetAsideFolders) {
    const fs::path folder = root / std::string(name);
    const fs::path aside = root / (std::string(name) + kSetAsideSuffix);
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || name_taken(aside)) continue;
    if (int e = rename_no_replace(folder, aside); e != 0) {
      log_warning("vault", "ancien dossier " + path_text(folder) + " non renommé : " + errno_text(e));
      continue;
    }
    renamed = true;
  }
  if (!renamed) return;
  std::ofstream out(root / kNoticeFileName, std::ios::binary | std::ios::trunc);
  out << kIcloudNoticeText;
}

Result<IcloudState> icloud_etat(Vault& vault) {
  IcloudState s;
  auto container = icloud_container();
  auto actif = vault.with_state<bool>([](std::optional<ActiveVault>& cur) -> Result<bool> {
    return cur && is_in_icloud(cur->root);
  });
  if (!actif) return actif.take_error();
  s.actif = *actif;
  if (!container) return s;
  s.disponible = true;
  s.conteneur = path_text(*container);
  s.donnees_presentes = dir_has_content(*container / ".verolune/journal") || dir_has_content(*container / "Cours");
  return s;
}

Result<IcloudActivation> icloud_activer(AppHandle& app, Vault& vault, const std::vector<std::string>& exclure) {
  auto container_opt = icloud_container();
  if (!container_opt) return Err{kNoContainer};
  const fs::path container = *container_opt;
  if (auto made = create_folder_all(container); !made) return made.take_error();
  auto device = device_database_path(app);
  if (!device) return device.take_error();
  const fs::path d = *device;

  return vault.with_state<IcloudActivation>([&](std::optional<ActiveVault>& cur) -> Result<IcloudActivation> {
    if (!cur) return Err{std::string(kVaultNotOpen)};
    const fs::path r = cur->root;
    if (placed_in_icloud(r)) return IcloudActivation{path_text(r), 0, 0, 0};
    // A container inside one of the folders it receives would have the copy
    // walk into its own output without end.
    for (const char* name : kContentFolders)
      if (same_or_inside(path_relation(container, r / name)))
        return Err{"le dossier iCloud " + path_text(container) + " est à l'intérieur de " + path_text(r / name) +
                   " : la copie s'y recopierait sans fin. Choisis un dossier iCloud hors du coffre."};

    if (d.has_parent_path())
      if (auto made = create_folder_all(d.parent_path()); !made) return made.take_error();
    // Another program of this computer may have the iCloud vault open already.
    auto held = lock_vault_folder(vault_lock_file(container, d, true), path_text(container));
    if (!held) return held.take_error();
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    std::uint64_t secs = now.count() > 0 ? static_cast<std::uint64_t>(now.count()) : 0;
    if (auto aside = set_aside_device_database(d, secs); !aside) return aside.take_error();
    if (auto copied = copy_database_to(cur->connection, path_text(d)); !copied)
      return Err{"copie de la base impossible : " + copied.error()};

    IcloudActivation counts{path_text(container), 0, 0, 0};
    auto excluded = collect_excluded_paths(exclure, r);
    const fs::path cours = container / "Cours";
    if (auto c = copy_tree_into_icloud(r / "Cours", cours, counts, excluded); !c) return c.take_error();
    if (auto c = copy_tree_into_icloud(r / "Documents", cours, counts, excluded); !c) return c.take_error();
    if (auto c = copy_tree_into_icloud(r / "Decks", container / "Decks", counts, excluded); !c)
      return c.take_error();
    for (const char* sub : {"Cours", "Decks", ".verolune/journal"})
      if (auto made = create_folder_all(container / sub); !made) return made.take_error();

    auto conn = open_vault_database(d);
    if (!conn) return conn.take_error();
    mark_old_folder(r);
    widen_vault_scopes(app, container);
    cur = make_active_vault(container, last_vault_file_path(app), std::move(*conn), d, std::move(held->lock));
    return counts;
  });
}

}  // namespace verolune
