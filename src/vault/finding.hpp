#pragma once
// Reporting the open vault and where a new one would go.
#include <optional>
#include <string>

#include "../lib/app_handle.hpp"
#include "result.hpp"
#include "vault_state.hpp"

namespace verolune {

Result<std::optional<std::string>> vault_current(Vault& vault);
// The folder of an earlier vault (this program's or the former edition's),
// or nothing. Never fails, never takes the vault lock.
std::optional<std::string> vault_find_existing(AppHandle& app, const std::optional<std::string>& precedent);
// The vault root the former edition kept in its web view's storage file.
std::optional<std::string> former_storage_root(const std::filesystem::path& storage_file);
Result<std::string> vault_default_root();
Result<std::string> vault_adopter_reprise();

}  // namespace verolune
