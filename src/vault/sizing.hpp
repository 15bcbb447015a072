#pragma once
// How many files the vault's content folders hold, and how many bytes.
#include <cstdint>
#include <filesystem>

#include "../lib/runtime.hpp"
#include "result.hpp"
#include "vault_state.hpp"

namespace verolune {

// The folders that make up a vault's content, in the order they are
// copied and counted.
inline constexpr const char* kContentFolders[] = {"Cours", "Documents", "Decks"};

struct VaultSize {
  std::uint64_t fichiers = 0;
  std::uint64_t octets = 0;
};

// Hidden names are skipped, links are counted as themselves and never
// followed; a folder that cannot be read counts nothing.
void count_files_and_bytes(const std::filesystem::path& folder, VaultSize& counts);
Result<VaultSize> vault_taille(Vault& vault, Runtime& rt);

}  // namespace verolune
