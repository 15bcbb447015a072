#include "opening.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "database.hpp"
#include "errors.hpp"
#include "folder_lock.hpp"
#include "icloud_rules.hpp"
#include "log.hpp"
#include "paths.hpp"

namespace verolune {

namespace {

// Every database of the program is opened this way.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

constexpr const char* kMissingFolderTail =
    ". Rien n'a été effacé. Si le dossier a été déplacé, renommé, ou vit sur un disque débranché, rebranche-le "
    "ou indique son nouvel emplacement.";

std::string sqlite_text(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// Opens a database file with the program's flags; the caller closes it.
Result<sqlite3*> open_raw(const fs::path& file) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, kOpenFlags, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = sqlite_text(db);
    sqlite3_close_v2(db);
    return Err{text};
  }
  return db;
}

// The path's components as the hash sees them: separators left out, each
// piece closed by a byte that never occurs in text, so "a/bc" and "ab/c"
// stay apart.
std::string hash_input(const fs::path& root) {
  std::string text = path_text(root), out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string::npos) end = text.size();
    std::string_view piece(text.data() + start, end - start);
    start = end + 1;
    if (piece.empty() || piece == ".") continue;
    out.append(piece);
    out.push_back('\xff');
  }
  return out;
}

Status create_parent_folders(const fs::path& file) {
  if (!file.has_parent_path()) return ok_status();
  return create_folder_all(file.parent_path());
}

// Copies the database posed in an iCloud vault folder to the device, which
// has none yet.
Status copy_into_device_database(const fs::path& source, const fs::path& device) {
  if (auto made = create_parent_folders(device); !made) return made;
  auto db = open_raw(source);
  if (!db) return db.take_error();
  Connection conn(*db);
  if (auto copied = copy_database_to(conn, device.native()); !copied) {
    // There was no device database before: a half-made copy must not pass
    // for one at the next opening, which would then skip the copy.
    std::error_code ec;
    fs::remove(device, ec);
    return Err{"reprise de la base posée dans iCloud impossible : " + copied.error()};
  }
  return ok_status();
}

}  // namespace

std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  std::uint64_t v0 = k0 ^ 0x736f6d6570736575ULL, v1 = k1 ^ 0x646f72616e646f6dULL;
  std::uint64_t v2 = k0 ^ 0x6c7967656e657261ULL, v3 = k1 ^ 0x7465646279746573ULL;
  auto round = [&] {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), i = 0;
  auto word = [&](std::size_t at, std::size_t len) {
    std::uint64_t m = 0;
    for (std::size_t k = 0; k < len; ++k) m |= static_cast<std::uint64_t>(p[at + k]) << (8 * k);
    return m;
  };
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m = word(i, 8);
    v3 ^= m;
    for (int r = 0; r < c_rounds; ++r) round();
    v0 ^= m;
  }
  std::uint64_t last = (static_cast<std::uint64_t>(n) << 56) | word(i, n - i);
  v3 ^= last;
  for (int r = 0; r < c_rounds; ++r) round();
  v0 ^= last;
  v2 ^= 0xff;
  for (int r = 0; r < d_rounds; ++r) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::string_view bytes) { return siphash(1, 3, 0, 0, bytes); }

std::string expand_home_prefix(const std::string& text) {
  if (text.rfind("~/", 0) != 0) return text;
  auto home = home_folder();
  if (!home) return text;
  return path_text(*home / fs::path(text.substr(2)));
}

std::optional<fs::path> last_vault_file_path(AppHandle& app) {
  auto dir = app.roaming_app_dir();
  if (!dir) return std::nullopt;
  return *dir / kLastVaultFileName;
}

Result<fs::path> device_database_path(AppHandle& app) {
  auto dir = app.local_app_dir();
  if (!dir) return dir.take_error();
  // Used unchanged: a test setting, not user input.
  if (const char* v = std::getenv("VEROLUNE_BASE_ESSAI"); v && *v) return fs::path(v);
  return *dir / "nuage" / kDatabaseName;
}

std::string missing_folder_text(const std::string& path) { return "dossier introuvable : " + path + kMissingFolderTail; }

Status create_folder_all(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!ec) return ok_status();
  // A file standing where the folder should be is "already exists", not the
  // "not a directory" the library reports for it.
  if (name_taken(dir) && !is_folder(dir)) return Err{errno_text(EEXIST)};
  return Err{io_error_text(ec)};
}

Status convert_legacy_database(const fs::path& root) {
  const fs::path legacy = root / kLegacyDatabaseName;
  if (!is_file(legacy)) return ok_status();
  // A verolune.db of any kind wins: the former file stays untouched.
  if (name_taken(root / kDatabaseName)) return ok_status();
  auto opened = open_raw(legacy);
  if (!opened) return opened.take_error();
  sqlite3* db = *opened;
  char* msg = nullptr;
  if (sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE;", nullptr, nullptr, &msg) !=
      SQLITE_OK) {
    std::string text = msg ? msg : sqlite_text(db);
    sqlite3_free(msg);
    sqlite3_close_v2(db);
    return Err{"conversion de tressin.db impossible (base occupée ?) : " + text};
  }
  if (sqlite3_close(db) != SQLITE_OK) {
    std::string text = sqlite_text(db);
    sqlite3_close_v2(db);
    return Err{text};
  }
  // A companion file still there means the log was not folded back in:
  // renaming now would part the database from its latest changes.
  for (const char* suffix : {"-wal", "-shm"}) {
    if (name_taken(root / (std::string(kLegacyDatabaseName) + suffix)))
      return Err{std::string("conversion de tressin.db interrompue : ") + suffix + " n'a pas été vidé"};
  }
  std::error_code ec;
  fs::rename(legacy, root / kDatabaseName, ec);
  if (ec) return Err{"renommage de tressin.db impossible : " + io_error_text(ec)};
  return ok_status();
}

void restore_set_aside_folders(const fs::path& root) {
  for (auto name : kSetAsideFolders) {
    fs::path aside = root / (std::string(name) + kSetAsideSuffix);
    fs::path back = root / std::string(name);
    if (is_folder(aside) && !name_taken(back)) {
      std::error_code ec;
      fs::rename(aside, back, ec);
    }
  }
  std::error_code ec;
  fs::remove(root / kNoticeFileName, ec);
}

void remove_import_leftovers(const fs::path& root, bool in_icloud) {
  // Copies of Anki collections that an import ended too abruptly to remove.
  // In iCloud another computer may be reading its own copy at this moment:
  // only the old ones go there.
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (fs::directory_iterator it(root / kImportFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = path_text(it->path().filename());
    if (name.rfind(kImportCopyPrefix, 0) != 0) continue;
    std::error_code e;
    if (!it->is_regular_file(e) || it->is_symlink(e)) continue;
    if (in_icloud) {
      auto when = it->last_write_time(e);
      if (e || now - when < kImportLeftoverAgeInIcloud) continue;
    }
    fs::remove(it->path(), e);
  }
}

std::string vault_capability_identifier(const fs::path& root) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(siphash13(hash_input(root))));
  return std::string("coffre-") + hex;
}

std::string vault_capability_json(const fs::path& root) {
  nlohmann::ordered_json cap;
  cap["identifier"] = vault_capability_identifier(root);
  cap["windows"] = {"main", "fenetre-*"};
  cap["permissions"] = nlohmann::ordered_json::array(
      {{{"identifier", "opener:allow-open-path"}, {"allow", {{{"path", path_text(root) + "/**"}}}}}});
  return cap.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void widen_vault_scopes(AppHandle& app, const fs::path& root) {
  write_last_vault_file(last_vault_file_path(app), root);
  if (auto refused = app.allow_local_file_dir(root, true))
    log_warning("vault", "portée asset:// non étendue au coffre : " + *refused);
  // Adding the capability of a root opened earlier in this process fails,
  // and the earlier grant stays: nothing to report.
  (void)app.add_capability(vault_capability_json(root));
}

nlohmann::ordered_json opened_vault_json(const OpenedVault& o) {
  nlohmann::ordered_json j;
  j["root"] = o.root;
  j["dbPath"] = o.db_path;
  j["created"] = o.created;
  j["renamedDocsToCours"] = o.renamed_docs_to_cours;
  return j;
}

Result<OpenedVault> vault_open(AppHandle& app, Vault& vault, const std::string& root) {
  if (auto nul = nul_path_refusal(root)) return Err{*nul};
  const std::string typed = expand_home_prefix(root);
  fs::path path(typed);
  if (!path.is_absolute()) return Err{"emplacement de coffre incomplet : " + cut_echo(typed)};

  // A folder that has gone is looked for again; a missing vault folder is
  // never created here, so an unplugged disk never yields an empty vault.
  {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      auto found = locate_vault(path);
      if (!found) return Err{missing_folder_text(cut_echo(typed))};
      path = *found;
    }
  }
  if (auto made = create_folder_all(path); !made) return made.take_error();

  const bool in_icloud = is_in_icloud(path);
  auto device = device_database_path(app);
  if (!device) return device.take_error();

  // Before any repair on disk: a vault another program has open is left
  // exactly as that program sees it.
  auto held = lock_vault_folder(vault_lock_file(path, *device, in_icloud), path_text(path));
  if (!held) return held.take_error();
  if (held->first) remove_import_leftovers(path, in_icloud);

  bool created = false;
  if (in_icloud) {
    if (is_file(*device)) {
      created = false;
    } else {
      created = !has_vault_database(path);
      for (const char* name : {kDatabaseName, kLegacyDatabaseName}) {
        if (!is_file(path / name)) continue;
        if (auto copied = copy_into_device_database(path / name, *device); !copied) return copied.take_error();
        break;
      }
    }
  } else {
    created = !has_vault_database(path);
    restore_set_aside_folders(path);
    if (auto converted = convert_legacy_database(path); !converted) return converted.take_error();
  }

  bool renamed = false;
  if (is_folder(path / "Documents") && !name_taken(path / "Cours")) {
    std::error_code ec;
    fs::rename(path / "Documents", path / "Cours", ec);
    if (ec) return Err{"renommage de Documents/ en Cours/ impossible : " + io_error_text(ec)};
    renamed = true;
  }
  for (const char* name : {"Decks", "Cours"})
    if (auto made = create_folder_all(path / name); !made) return made.take_error();

  const fs::path db_file = in_icloud ? *device : path / kDatabaseName;
  // A vault in iCloud with no database anywhere gets a new device database:
  // its folder may not exist yet.
  if (in_icloud)
    if (auto made = create_parent_folders(db_file); !made) return made.take_error();
  auto conn = open_vault_database(db_file);
  if (!conn) return conn.take_error();

  OpenedVault reply{path_text(path), path_text(db_file), created, renamed};
  widen_vault_scopes(app, path);
  auto file = last_vault_file_path(app);

  auto installed = vault.with_state<Unit>([&](std::optional<ActiveVault>& current) -> Status {
    current = make_active_vault(path, file, std::move(*conn), db_file, std::move(held->lock));
    return ok_status();
  });
  if (!installed) return installed.take_error();
  return reply;
}

}  // namespace verolune
