#include "vault_state.hpp"

#include <sys/stat.h>

#include "paths.hpp"

namespace verolune {

std::optional<FileIdentity> file_identity(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

ActiveVault make_active_vault(fs::path root, std::optional<fs::path> last_vault_file, Connection connection,
                              fs::path db_path, std::shared_ptr<VaultFolderLock> lock) {
  ActiveVault v{std::move(root),    std::move(last_vault_file), std::move(connection), std::move(db_path), {}, {},
                std::move(lock)};
  v.db_identity = file_identity(v.db_path);
  v.root_identity = file_identity(v.root);
  return v;
}

void Vault::relocate_root_if_missing(ActiveVault& v) {
  if (std::error_code ec; fs::is_directory(v.root, ec)) return;
  auto found = locate_vault(v.root);
  if (!found) return;
  // When the database lives inside the root, the folder found must hold that
  // very file (same device and inode): an unplugged disk must not make the
  // files of this vault go into another vault's folder.
  // Otherwise (the database is on the device), the folder found must be
  // the very folder opened, moved or renamed since.
  auto rel = v.db_path.empty() ? fs::path() : v.db_path.lexically_relative(v.root);
  bool inside = !rel.empty() && *rel.begin() != "..";
  if (inside) {
    auto id = file_identity(*found / rel);
    if (!id || !v.db_identity || !(*id == *v.db_identity)) return;
    v.db_path = *found / rel;
  } else {
    auto id = file_identity(*found);
    if (!id || !v.root_identity || !(*id == *v.root_identity)) return;
  }
  write_last_vault_file(v.last_vault_file, *found);
  v.root = *found;
}

Result<fs::path> vault_root_copy(Vault& vault) {
  return vault.with_open<fs::path>(true, [](ActiveVault& v) -> Result<fs::path> { return v.root; });
}

Result<fs::path> resolve_rel_locked(Vault& vault, const std::string& rel) {
  return vault.with_open<fs::path>(true, [&](ActiveVault& v) { return join_inside_vault(v.root, rel); });
}

}  // namespace verolune
