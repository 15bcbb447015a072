#pragma once
// Opening a vault folder, and the services every command that installs a
// vault shares: the "~/" expansion, where the last-vault file and the device
// database live, the conversion of a former edition's database, and the
// grants that let the windows reach the files of a new root.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "../lib/app_handle.hpp"
#include "result.hpp"
#include "vault_state.hpp"

namespace verolune {

inline constexpr const char* kDatabaseName = "verolune.db";
inline constexpr const char* kLegacyDatabaseName = "tressin.db";
inline constexpr const char* kLastVaultFileName = "dernier-coffre.txt";
// What a move into iCloud leaves in the folder the vault left.
inline constexpr const char* kSetAsideSuffix = " (ancienne copie, avant iCloud)";
inline constexpr const char* kNoticeFileName = "Ce dossier n'est plus utilisé par Verolune.txt";
// The folders set aside by that move, in the order they are put back.
inline constexpr std::string_view kSetAsideFolders[] = {"Cours", "Documents", "Decks"};

// Where the front end copies the Anki collections it reads, and how their
// names begin; how old such a copy must be before a start in iCloud
// removes it.
inline constexpr const char* kImportFolder = ".import";
inline constexpr const char* kImportCopyPrefix = "collection-";
inline constexpr std::chrono::hours kImportLeftoverAgeInIcloud{1};

// "~/rest" with a known home folder gives home/rest; anything else
// (a lone "~", "~\…") comes back unchanged.
std::string expand_home_prefix(const std::string& text);

// dernier-coffre.txt in the application's roaming folder; nothing when the
// folder cannot be resolved.
std::optional<std::filesystem::path> last_vault_file_path(AppHandle& app);

// Where a vault that lives in iCloud keeps its database on this device
// (VEROLUNE_BASE_ESSAI, when set and not empty, names it instead).
// Creates nothing.
Result<std::filesystem::path> device_database_path(AppHandle& app);

// Turns root/tressin.db into root/verolune.db when there is no
// verolune.db; a failure leaves tressin.db in place for the next try.
Status convert_legacy_database(const std::filesystem::path& root);

// Puts back the folders a move into iCloud set aside (only where the name is
// free) and removes the notice file. Failures are ignored.
void restore_set_aside_folders(const std::filesystem::path& root);

// Removes what earlier imports left in the vault's ".import" folder; only
// called when this process has just taken the vault's lock, so that no
// import of its own is under way. Failures are ignored.
void remove_import_leftovers(const std::filesystem::path& root, bool in_icloud);

// After every change of root: the last-vault file names it, the windows may
// show and open its files. Never fails.
void widen_vault_scopes(AppHandle& app, const std::filesystem::path& root);

// "coffre-" + a stable 64-bit hash of the root, and the capability's JSON.
std::string vault_capability_identifier(const std::filesystem::path& root);
std::string vault_capability_json(const std::filesystem::path& root);
// SipHash with c and d rounds; the identifier uses 1-3 with both keys zero.
std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view bytes);
std::uint64_t siphash13(std::string_view bytes);

// "dossier introuvable : {path}. Rien n'a été effacé. …": a vault folder
// that is not where it was and could not be found again.
std::string missing_folder_text(const std::string& path);

// Creates a folder and its parents; an existing folder is fine, anything
// else in the way is an error (the system text).
Status create_folder_all(const std::filesystem::path& dir);

struct OpenedVault {
  std::string root;
  std::string db_path;
  bool created = false;
  bool renamed_docs_to_cours = false;
};
nlohmann::ordered_json opened_vault_json(const OpenedVault& o);

// Turns a folder into the open vault; takes the lock only to install it.
Result<OpenedVault> vault_open(AppHandle& app, Vault& vault, const std::string& root);

}  // namespace verolune
