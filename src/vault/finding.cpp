#include "finding.hpp"

#include "paths.hpp"

namespace verolune {

Result<std::optional<std::string>> vault_current(Vault& vault) {
  return vault.with_state<std::optional<std::string>>(
      [](std::optional<ActiveVault>& v) -> Result<std::optional<std::string>> {
        if (!v) return std::optional<std::string>{};
        return std::optional<std::string>{path_text(v->root)};
      });
}

Result<std::string> vault_default_root() {
  auto home = home_folder();
  if (!home) return Err{"dossier personnel introuvable"};
  return path_text(*home / "VEROLUNE");
}

Result<std::string> vault_adopter_reprise() { return Err{"la reprise d'un ancien dossier n'existe que sur Android"}; }

}  // namespace verolune
