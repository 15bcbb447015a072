#pragma once
// Where the vault stands with iCloud, and the move of its course files into
// the iCloud container (the database stays on the device).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../lib/app_handle.hpp"
#include "result.hpp"
#include "vault_state.hpp"

namespace verolune {

extern const char* const kIcloudNoticeText;

struct IcloudState {
  bool disponible = false;
  std::optional<std::string> conteneur;
  bool actif = false;
  bool donnees_presentes = false;
};
nlohmann::ordered_json icloud_state_json(const IcloudState& s);

struct IcloudActivation {
  std::string root;
  std::uint64_t fichiers = 0;
  std::uint64_t octets = 0;
  std::uint64_t deja_la = 0;
};
nlohmann::ordered_json icloud_activation_json(const IcloudActivation& a);

// "copie de {source} : {error}"
std::string copy_file_error_text(const std::filesystem::path& source, const std::string& error);

// "verolune-avant-{seconds}.db"
std::string set_aside_database_name(std::uint64_t seconds);

// Moves an earlier device database out of the way of a fresh copy: its
// write-ahead log is folded in first, its "-wal"/"-shm" companions go with
// it, and an earlier set-aside is never replaced ("-2", "-3"… on a clash).
// On failure nothing has moved.
Status set_aside_device_database(const std::filesystem::path& device_db, std::uint64_t seconds);

// Copies what is missing from source into target, never overwriting; the
// excluded paths are left out.
Status copy_tree_into_icloud(const std::filesystem::path& source, const std::filesystem::path& target,
                             IcloudActivation& counts, const std::vector<std::filesystem::path>& excluded);

// Renames the old folder's content folders and writes the notice.
void mark_old_folder(const std::filesystem::path& root);

Result<IcloudState> icloud_etat(Vault& vault);
Result<IcloudActivation> icloud_activer(AppHandle& app, Vault& vault, const std::vector<std::string>& exclure);

}  // namespace verolune
