#include "uploads.hpp"

#include <filesystem>
#include <vector>

#include "errors.hpp"
#include "icloud_rules.hpp"

namespace verolune {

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
  if (!is_in_icloud(*root)) return empty_upload_report();
  std::filesystem::path r = *root;
  return runtime.blocking<nlohmann::ordered_json>([r]() -> Result<nlohmann::ordered_json> {
    auto report = empty_upload_report();
    std::vector<std::filesystem::path> stack{r};
    while (!stack.empty()) {
      auto folder = std::move(stack.back());
      stack.pop_back();
      std::error_code ec;
      std::filesystem::directory_iterator it(folder, ec), end;
      if (ec) continue;
      for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code e2;
        auto st = it->symlink_status(e2);
        if (e2) continue;
        if (std::filesystem::is_directory(st)) {
          stack.push_back(it->path());
          continue;
        }
        std::string name = path_text(it->path().filename());
        if (is_placeholder_name(name) || name == ".DS_Store" ||
            (name.size() >= 5 && name.compare(name.size() - 5, 5, ".part") == 0))
          continue;
        // Here a platform with an upload state would look at the file.
      }
    }
    return report;
  });
}

}  // namespace verolune
