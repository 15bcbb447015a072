/*
 * Answers where the open vault is, where a new one would go, and where an earlier one may lie. The
 * search goes from the cheapest clue to the costliest: a path given by the caller, small text
 * files naming the last vault, the former web view's SQLite storage, fixed folder names under
 * home, then a wider folder search. Paths read from files are only candidates, and count once a
 * vault database is found there. A source that is missing or unreadable yields nothing, so the
 * search moves on to the next.
 */
#include "finding.hpp"

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "connection.hpp"
#include "errors.hpp"
#include "opening.hpp"
#include "paths.hpp"
#include "text.hpp"

namespace verolune {

// No open vault is a success holding an empty optional, so callers can tell it from an error.
Result<std::optional<std::string>> vault_current(Vault& vault) {
  return vault.with_state<std::optional<std::string>>(
      [](std::optional<ActiveVault>& v) -> Result<std::optional<std::string>> {
        if (!v) return std::optional<std::string>{};
        return std::optional<std::string>{path_text(v->root)};
      });
}

// Only builds the path: the folder is neither created nor checked.
Result<std::string> vault_default_root() {
  auto home = home_folder();
  if (!home) return Err{"dossier personnel introuvable"};
  return path_text(*home / "VEROLUNE");
}

Result<std::string> vault_adopter_reprise() { return Err{"la reprise d'un ancien dossier n'existe que sur Android"}; }

namespace {

// Once this many files are found, no further folder is entered.
constexpr std::size_t kStorageFileLimit = 8;

// Storage files of the former web view, down to depth levels below folder.
void find_storage_files(const fs::path& folder, int depth, std::vector<fs::path>& found) {
  // The starting folder uses up one level: with depth 8, folders down to seven levels beneath it
  // are listed.
  if (depth == 0 || found.size() >= kStorageFileLimit) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return;
  for (; it != end; it.increment(ec)) {
    if (ec) return;
    std::error_code e2;
    // symlink_status looks at the link itself, so links are skipped and cannot lead the walk out
    // of the tree or round in a loop.
    auto st = it->symlink_status(e2);
    if (e2 || fs::is_symlink(st)) continue;
    if (fs::is_directory(st)) {
      find_storage_files(it->path(), depth - 1, found);
      continue;
    }
    std::string name = path_text(it->path().filename());
    const std::string_view suffix = ".localstorage";
    // The size test comes first because the subtraction is unsigned and would wrap for a name
    // shorter than the 13-character suffix.
    bool ends = name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (name == "localstorage.sqlite3" || ends) found.push_back(it->path());
  }
}

// A last-vault file's path, trimmed and expanded; nothing when unreadable.
std::optional<std::string> read_last_vault_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string text = s.str();
  // Text that is not valid UTF-8 is refused before it can be used as a path.
  if (find_utf8_problem(text)) return std::nullopt;
  auto trimmed = trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  return expand_home_prefix(std::string(trimmed));
}

}  // namespace

// Reads one value from the storage database, opened read-only, and turns it into a path. The value
// must be a blob; a missing key, another column type or undecodable bytes give nothing. Whether a
// vault is really there is for the caller to check.
std::optional<std::string> former_storage_root(const fs::path& storage_file) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(storage_file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // Wrapped before rc is looked at, since SQLite usually hands back a handle even when opening
  // fails.
  Connection conn(raw);
  if (rc != SQLITE_OK) return std::nullopt;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(raw, "SELECT value FROM ItemTable WHERE key = ?1", -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return std::nullopt;
  }
  std::string bytes;
  bool is_blob = false;
  if (sqlite3_bind_text(st, 1, "tressin.vaultRoot", -1, SQLITE_STATIC) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
      sqlite3_column_type(st, 0) == SQLITE_BLOB) {
    is_blob = true;
    const void* data = sqlite3_column_blob(st, 0);
    int n = sqlite3_column_bytes(st, 0);
    // Copied now, because the pointer from SQLite is no longer valid once the statement is
    // finalized. An empty blob leaves bytes empty and ends as nothing further down.
    if (data && n > 0) bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(n));
  }
  sqlite3_finalize(st);
  if (!is_blob) return std::nullopt;

  std::string text;
  // A zero byte is the sign of UTF-16LE: "/a" is stored as 2F 00 61 00, whereas a UTF-8 path
  // contains none. Without one, the bytes are taken as UTF-8.
  if (bytes.find('\0') != std::string::npos) {
    auto decoded = utf16le_to_utf8(bytes);
    if (!decoded) return std::nullopt;
    text = std::move(*decoded);
  } else {
    if (find_utf8_problem(bytes)) return std::nullopt;
    text = std::move(bytes);
  }
  std::string_view v = trim_white_space(text);
  while (!v.empty() && v.front() == '"') v.remove_prefix(1);
  while (!v.empty() && v.back() == '"') v.remove_suffix(1);
  // Quotes around the stored value are gone by now. A NUL left after decoding would cut the path
  // short in system calls.
  if (v.empty() || v.find('\0') != std::string_view::npos) return std::nullopt;
  return expand_home_prefix(std::string(v));
}

std::optional<std::string> vault_find_existing(AppHandle& app, const std::optional<std::string>& precedent) {
  if (precedent) {
    auto trimmed = trim_white_space(*precedent);
    // A NUL would look up another folder than the one named: no precedent.
    if (!trimmed.empty() && trimmed.find('\0') == std::string_view::npos) {
      // The folder returned is the one locate_vault found, not the text passed in. If it finds
      // none, the search goes on with the other sources.
      if (auto found = locate_vault(fs::path(expand_home_prefix(std::string(trimmed))))) return path_text(*found);
    }
  }
  // The sources are tried in order and the first vault found ends the
  // search: the later ones (the bounded search) are the costly ones.
  auto holds = [](const std::optional<std::string>& candidate) {
    // An old record may name a folder since moved or deleted, so the database must be there for a
    // candidate to end the search.
    return candidate && !candidate->empty() && has_vault_database(fs::path(*candidate));
  };
  if (app.roaming_app_dir()) {
    std::vector<fs::path> files;
    if (auto mine = last_vault_file_path(app)) files.push_back(*mine);
    // The current last-vault file was added first, so it wins over the former edition's when both
    // name a vault.
    if (auto former = app.former_roaming_app_dir()) files.push_back(*former / kLastVaultFileName);
    for (const auto& f : files)
      if (auto c = read_last_vault_file(f); holds(c)) return c;
  }
  auto home = home_folder();
  if (home) {
    std::vector<fs::path> storage;
    for (const char* base : {"Library/WebKit", ".local/share", ".config"})
      find_storage_files(*home / base / kFormerAppIdentifier, 8, storage);
    for (const auto& f : storage)
      if (auto c = former_storage_root(f); holds(c)) return c;
    for (auto name : kHomeCandidateNames) {
      fs::path c = *home / fs::path(std::string(name));
      if (has_vault_database(c)) return path_text(c);
    }
  }
  for (const auto& f : find_vault_folders())
    if (has_vault_database(f)) return path_text(f);
  return std::nullopt;
}

}  // namespace verolune
