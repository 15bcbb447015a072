#pragma once
// Copying the open vault into another folder and switching to the copy.
#include <cstdint>
#include <filesystem>
#include <string>

#include "../lib/app_handle.hpp"
#include "result.hpp"
#include "vault_state.hpp"

namespace verolune {

struct MigratedVault {
  std::string root;
  std::string db_path;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// The refusals of a target folder, before anything is created.
Status check_new_vault_folder(const std::filesystem::path& root, const std::filesystem::path& target);

// Everything under source, hidden names and empty folders included; a file
// already at its place in the target is never replaced.
Status copy_tree_for_migration(const std::filesystem::path& source, const std::filesystem::path& target,
                               std::uint64_t& files, std::uint64_t& bytes);

// Holds the lock through the whole copy: nothing may change the vault while
// it is being copied.
Result<MigratedVault> vault_migrate(AppHandle& app, Vault& vault, const std::string& to);

}  // namespace verolune
