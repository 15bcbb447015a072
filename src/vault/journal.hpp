#pragma once
// The per-device change journal: one folder per device under
// ".verolune/journal", one zstd file per entry. The host stores, lists,
// reads, fingerprints and removes entries; it never looks inside them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "../lib/runtime.hpp"
#include "result.hpp"
#include "vault_state.hpp"

namespace verolune {

inline constexpr std::string_view kJournalFolder = ".verolune/journal";

// 1 to 120 bytes of ASCII letters, digits, "-", "." and "_", not beginning
// with ".": such a name cannot leave its folder and is never a temporary or
// a placeholder.
bool journal_name_ok(std::string_view name);
Status check_journal_name(std::string_view name);

struct JournalEntry {
  std::string nom;
  bool pret = false;
};
struct JournalDevice {
  std::string appareil;
  std::vector<JournalEntry> fichiers;
};
nlohmann::ordered_json journal_devices_json(const std::vector<JournalDevice>& devices);

// The blocking parts, on owned copies of what the commands prepared.
Status journal_write_entry(const std::filesystem::path& device_dir, const std::string& nom, const std::string& texte);
Result<std::string> journal_read_entry(const std::filesystem::path& base, const std::filesystem::path& entry);
std::vector<JournalDevice> journal_list_devices(const std::filesystem::path& journal_dir);
std::string journal_fingerprint(const std::filesystem::path& journal_dir, const std::optional<std::string>& moi);
std::uint64_t journal_remove_entries(const std::filesystem::path& device_dir, const std::vector<std::string>& noms);

// The commands.
Status journal_ecrire(Vault& vault, Runtime& rt, const std::string& appareil, const std::string& nom,
                      const std::string& texte);
Result<std::string> journal_lire(Vault& vault, Runtime& rt, const std::string& appareil, const std::string& nom,
                                 bool conteneur);
Result<std::vector<JournalDevice>> journal_lister(Vault& vault, Runtime& rt, bool conteneur);
Result<std::string> journal_empreinte(Vault& vault, Runtime& rt, const std::optional<std::string>& moi);
Result<std::uint64_t> journal_supprimer(Vault& vault, const std::string& appareil, const std::vector<std::string>& noms);
// This computer's name as the other devices list it: its host name, as
// text (U+FFFD for what is not UTF-8), white space trimmed.
Result<std::string> journal_nom_appareil();

}  // namespace verolune
