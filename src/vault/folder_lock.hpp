#pragma once
// Keeps a second program off a vault this one has open: an advisory lock
// (flock) on a file of the vault, held as long as the vault stays open in
// this process. Every window of this process shares the one lock, so a
// page reopening the vault it already has is never refused.
#include <filesystem>
#include <memory>
#include <string>

#include "result.hpp"

namespace verolune {

class VaultFolderLock {
 public:
  struct Key {
    unsigned long long dev = 0, ino = 0;
    auto operator<=>(const Key&) const = default;
  };
  explicit VaultFolderLock(Key key) : key_(key) {}
  ~VaultFolderLock();
  VaultFolderLock(const VaultFolderLock&) = delete;
  VaultFolderLock& operator=(const VaultFolderLock&) = delete;

 private:
  Key key_;
};

struct HeldVaultLock {
  // Absent where the lock file cannot be made or the file system takes no
  // lock: the vault still opens, as it did before there was a lock.
  std::shared_ptr<VaultFolderLock> lock;
  // True when this process did not hold it already: nothing of this
  // program is at work in the vault yet.
  bool first = false;
};

// The file locked for a vault: in its ".verolune" folder; for a vault in
// iCloud, whose folder other computers share by design, beside the device's
// own database, which is what two programs on one computer would share.
std::filesystem::path vault_lock_file(const std::filesystem::path& root, const std::filesystem::path& db_file,
                                      bool in_icloud);

// Takes the lock, or shares the one this process holds on that file. Held
// by another program: the refusal naming the vault folder `shown`.
Result<HeldVaultLock> lock_vault_folder(const std::filesystem::path& lock_file, const std::string& shown);

// The refusal's text.
std::string vault_in_use_text(const std::string& shown);

}  // namespace verolune
