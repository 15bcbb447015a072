#include "sizing.hpp"

#include <sys/stat.h>

#include <vector>

#include "errors.hpp"

namespace verolune {

namespace fs = std::filesystem;

void count_files_and_bytes(const fs::path& folder, VaultSize& counts) {
  // An explicit stack: a deep tree must not exhaust the worker's stack.
  std::vector<fs::path> stack{folder};
  while (!stack.empty()) {
    fs::path dir = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) continue;
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      std::string name = path_text(it->path().filename());
      if (!name.empty() && name.front() == '.') continue;
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        stack.push_back(it->path());
        continue;
      }
      counts.fichiers += 1;
      counts.octets += st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
  }
}

Result<VaultSize> vault_taille(Vault& vault, Runtime& rt) {
  auto root = vault_root_copy(vault);
  if (!root) return root.take_error();
  return rt.blocking<VaultSize>([r = *root]() -> Result<VaultSize> {
    VaultSize counts;
    for (const char* name : kContentFolders) count_files_and_bytes(r / name, counts);
    return counts;
  });
}

}  // namespace verolune
