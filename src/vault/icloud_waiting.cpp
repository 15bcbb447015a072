/*
 * Answers two questions about files that iCloud brings in: has one file arrived, and how many are
 * still placeholders. Each command first gets its path from the vault, then hands a copy to the
 * runtime's blocking call, which does the disk work.
 */
#include "icloud_waiting.hpp"

#include <algorithm>
#include <thread>

#include "icloud_rules.hpp"

namespace verolune {

namespace fs = std::filesystem;

std::chrono::seconds wait_time_out(std::optional<std::uint64_t> secondes) {
  // A given 0 stays 0 and makes the wait a single look at the disk; 5000 becomes 600. The cap is
  // applied to the unsigned value, before it becomes seconds, so a huge request cannot overflow.
  if (!secondes) return std::chrono::seconds(90);
  return std::chrono::seconds(std::min<std::uint64_t>(*secondes, 600));
}

bool wait_for_regular_file(const fs::path& p, std::chrono::milliseconds time_out) {
  auto is_file = [&p] {
    std::error_code ec;
    // The error_code form does not throw: a path that cannot be examined counts as not there yet.
    return fs::is_regular_file(p, ec);
  };
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    // The clock is read before the file, so the last look comes after the deadline. With 1000 ms
    // the looks fall at about 0, 300, 600 and 900 ms, then a final one near 1200 ms.
    if (std::chrono::steady_clock::now() - start >= time_out) return is_file();
    if (is_file()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}

Result<bool> icloud_attendre(Vault& vault, Runtime& rt, const std::string& rel,
                             std::optional<std::uint64_t> secondes) {
  auto path = resolve_rel_locked(vault, rel);
  if (!path) return path.take_error();
  std::chrono::milliseconds t = wait_time_out(secondes);
  return rt.blocking<bool>([p = *path, t]() -> Result<bool> { return wait_for_regular_file(p, t); });
}

Result<std::uint64_t> icloud_tout_telecharger(Vault& vault, Runtime& rt) {
  auto root = vault_root_copy(vault);
  if (!root) return root.take_error();
  if (!is_in_icloud(*root)) return std::uint64_t{0};
  // No download can be asked of iCloud here: the count tells the pages how
  // many files are still placeholders.
  return rt.blocking<std::uint64_t>([r = *root]() -> Result<std::uint64_t> { return count_placeholders(r); });
}

}  // namespace verolune
