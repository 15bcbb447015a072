/*
 * Copies the vault root under the lock, then walks the tree without holding it and returns the
 * same zeroed report whatever the walk meets.
 */
#include "uploads.hpp"

#include <filesystem>
#include <vector>

#include "errors.hpp"
#include "icloud_rules.hpp"
#include "tree.hpp"

namespace verolune {

// ordered_json keeps its keys in insertion order, so the order of these lines is the order in the
// output.
nlohmann::ordered_json empty_upload_report() {
  nlohmann::ordered_json r;
  r["envoyes"] = 0;
  r["enCours"] = 0;
  r["bloques"] = 0;
  r["octetsBloques"] = 0;
  r["quotaPlein"] = false;
  r["journalBloque"] = false;
  r["message"] = nullptr;
  r["exemples"] = nlohmann::ordered_json::array();
  return r;
}

Result<nlohmann::ordered_json> icloud_envois(Vault& vault, Runtime& runtime) {
  auto root = vault_root_copy(vault);
  if (!root) return root.take_error();
  // Tested after the root is obtained, so a closed vault answers its error rather than an empty
  // report.
  if (!is_in_icloud(*root)) return empty_upload_report();
  std::filesystem::path r = *root;
  return runtime.blocking<nlohmann::ordered_json>([r]() -> Result<nlohmann::ordered_json> {
    auto report = empty_upload_report();
    walk_tree(
        r, [](const auto&, const std::string&) { return true; },
        [](const auto&, const std::string& name) {
          if (is_placeholder_name(name) || name == ".DS_Store" ||
              (name.size() >= 5 && name.compare(name.size() - 5, 5, ".part") == 0))
            return;
          // Here a platform with an upload state would look at the file.
        });
    return report;
  });
}

}  // namespace verolune
