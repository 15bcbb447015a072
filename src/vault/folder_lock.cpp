#include "folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "errors.hpp"
#include "log.hpp"
#include "paths.hpp"

namespace verolune {

namespace {

struct Held {
  int fd = -1;
  int users = 0;
};

// The locks this process holds, by file. A second open of the same file
// would be a lock of its own and refused by the first: the one descriptor
// is shared instead, and closed (the lock with it) when its last user goes.
std::mutex& held_mutex() {
  static std::mutex m;
  return m;
}
std::map<VaultFolderLock::Key, Held>& held() {
  static std::map<VaultFolderLock::Key, Held> h;
  return h;
}

}  // namespace

VaultFolderLock::~VaultFolderLock() {
  std::lock_guard lk(held_mutex());
  auto it = held().find(key_);
  if (it == held().end() || --it->second.users > 0) return;
  ::close(it->second.fd);
  held().erase(it);
}

std::string vault_in_use_text(const std::string& shown) {
  return "ce coffre est déjà ouvert dans un autre programme Verolune, ferme-le là-bas avant de l'ouvrir ici : " +
         shown;
}

fs::path vault_lock_file(const fs::path& root, const fs::path& db_file, bool in_icloud) {
  if (in_icloud) return fs::path(db_file.native() + ".verrou");
  return root / ".verolune" / "verrou";
}

Result<HeldVaultLock> lock_vault_folder(const fs::path& lock_file, const std::string& shown) {
  auto unlocked = [&](const std::string& why) {
    log_warning("vault", "verrou du coffre non posé : " + why);
    return HeldVaultLock{};
  };
  std::error_code ec;
  fs::create_directories(lock_file.parent_path(), ec);
  // Never inherited: a program the vault opens (a viewer, the file manager)
  // would otherwise keep the vault locked after this one has ended.
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return unlocked(errno_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return unlocked(errno_text(e));
  }
  const VaultFolderLock::Key key{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
  std::lock_guard lk(held_mutex());
  if (auto it = held().find(key); it != held().end()) {
    ::close(fd);
    ++it->second.users;
    return HeldVaultLock{std::make_shared<VaultFolderLock>(key), false};
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return Err{vault_in_use_text(shown)};
    return unlocked(errno_text(e));
  }
  held()[key] = Held{fd, 1};
  return HeldVaultLock{std::make_shared<VaultFolderLock>(key), true};
}

}  // namespace verolune
