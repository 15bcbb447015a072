#pragma once
// The host's one managed state: a lock around the optional open vault.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "connection.hpp"
#include "errors.hpp"
#include "folder_lock.hpp"
#include "result.hpp"

namespace verolune {

struct FileIdentity {
  unsigned long long dev = 0, ino = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> file_identity(const std::filesystem::path& p);

struct ActiveVault {
  std::filesystem::path root;
  std::optional<std::filesystem::path> last_vault_file;
  Connection connection;
  // Where the database file was and which file it was when opened, so that
  // relocation never swaps in another vault's folder under this database.
  std::filesystem::path db_path;
  std::optional<FileIdentity> db_identity;
  // The folder itself as opened: a vault whose database lives on the device
  // has no file of its own inside to recognise its folder by.
  std::optional<FileIdentity> root_identity;
  // Keeps other programs off this vault while it is open here (shared with
  // the vault this one replaces when it is the same).
  std::shared_ptr<VaultFolderLock> lock;
};

// Builds the record and remembers the identities of the database file and
// of the folder.
ActiveVault make_active_vault(std::filesystem::path root, std::optional<std::filesystem::path> last_vault_file,
                              Connection connection, std::filesystem::path db_path,
                              std::shared_ptr<VaultFolderLock> lock = nullptr);

class Vault {
 public:
  // Takes the lock and runs f(guard-side state). A body that throws while
  // holding the lock poisons it for the rest of the process: what it left
  // half done cannot be trusted by the next command.
  template <class F>
  auto locked(F&& f) -> decltype(f(std::declval<std::optional<ActiveVault>&>())) {
    std::unique_lock lk(mutex_);
    try {
      return f(current_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  // The usual way in for a command that needs the open vault: the
  // poisoned test comes before "vault non ouvert". With relocate, a root
  // that has gone is looked for again first.
  template <class T, class F>
  Result<T> with_open(bool relocate, F&& f) {
    std::unique_lock lk(mutex_);
    if (poisoned_) return Err{std::string(kPoisonedLock)};
    if (!current_) return Err{std::string(kVaultNotOpen)};
    try {
      if (relocate) relocate_root_if_missing(*current_);
      return f(*current_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  // Lock taken but no open vault needed (installing a new one).
  template <class T, class F>
  Result<T> with_state(F&& f) {
    std::unique_lock lk(mutex_);
    if (poisoned_) return Err{std::string(kPoisonedLock)};
    try {
      return f(current_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  bool poisoned() {
    std::unique_lock lk(mutex_);
    return poisoned_;
  }
  // For tests of the poisoned path.
  void poison_for_test() {
    std::unique_lock lk(mutex_);
    poisoned_ = true;
  }

  static void relocate_root_if_missing(ActiveVault& v);

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  std::optional<ActiveVault> current_;
};

// Copy of the root (relocated first), for work done without the lock.
Result<std::filesystem::path> vault_root_copy(Vault& vault);
// The checked absolute path of a vault-relative path, under the lock.
Result<std::filesystem::path> resolve_rel_locked(Vault& vault, const std::string& rel);

}  // namespace verolune
