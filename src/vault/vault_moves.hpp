#pragma once
// Giving the vault folder another name or another parent on the same disk:
// the folder is renamed in one step and its database reopened there.
#include <filesystem>
#include <string>

#include "../lib/app_handle.hpp"
#include "result.hpp"
#include "vault_state.hpp"

namespace verolune {

// Neither moving nor copying may take a vault into or out of iCloud: only
// the iCloud activation does that, keeping the database on the device.
Status check_not_in_icloud(const std::filesystem::path& current, const std::filesystem::path& target);

// The common body: refusals, explicit close, rename, reopening. Holds the
// lock throughout; the reply is the new root as text.
Result<std::string> move_vault_folder(AppHandle& app, Vault& vault, const std::filesystem::path& target);

Result<std::string> vault_rename(AppHandle& app, Vault& vault, const std::string& nom);
Result<std::string> vault_move_to(AppHandle& app, Vault& vault, const std::string& parent);

}  // namespace verolune
