/*
 * Totals files and bytes over the content folders, all added into one pair of counters by a task
 * run through the runtime.
 */
#include "sizing.hpp"

#include <sys/stat.h>

#include <vector>

#include "errors.hpp"
#include "tree.hpp"

namespace verolune {

namespace fs = std::filesystem;

void count_files_and_bytes(const fs::path& folder, VaultSize& counts) {
  auto hidden = [](const std::string& name) { return !name.empty() && name.front() == '.'; };
  walk_tree(
      folder, [&](const auto&, const std::string& name) { return !hidden(name); },
      [&](const fs::directory_entry& e, const std::string& name) {
        if (hidden(name)) return;
        // A link counts as itself, with its own size.
        struct stat st {};
        // An entry that cannot be examined, such as one removed during the walk, adds to neither
        // counter.
        if (::lstat(e.path().c_str(), &st) != 0) return;
        counts.fichiers += 1;
        counts.octets += st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
      });
}

Result<VaultSize> vault_taille(Vault& vault, Runtime& rt) {
  auto root = vault_root_copy(vault);
  if (!root) return root.take_error();
  // The task carries its own copy of the root and does not touch the vault while it walks.
  return rt.blocking<VaultSize>([r = *root]() -> Result<VaultSize> {
    VaultSize counts;
    for (const char* name : kContentFolders) count_files_and_bytes(r / name, counts);
    return counts;
  });
}

}  // namespace verolune
