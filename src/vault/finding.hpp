#pragma once
// Reporting the open vault and where a new one would go.
#include <optional>
#include <string>

#include "result.hpp"
#include "vault_state.hpp"

namespace verolune {

Result<std::optional<std::string>> vault_current(Vault& vault);
Result<std::string> vault_default_root();
Result<std::string> vault_adopter_reprise();

}  // namespace verolune
