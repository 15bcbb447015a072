/*
 * Moves whole files between memory and disk through POSIX descriptors and reports failures as
 * text. Reading and writing share one scheme: open without blocking, check the opened descriptor
 * with fstat, restore blocking mode, then loop until the bytes are through. Copying works by path
 * instead and carries the timestamps over afterwards.
 */
#include "file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "errors.hpp"
#include "log.hpp"

namespace verolune {

namespace fs = std::filesystem;

namespace {

// Folders are not special here: opening or reading one is left to fail with the system's own
// error.
bool special_mode(mode_t m) { return !S_ISREG(m) && !S_ISDIR(m); }

}  // namespace

std::string not_regular_file_text(std::string_view shown) {
  return "pas un fichier ordinaire : " + cut_echo(shown);
}

std::optional<std::string> special_file_refusal(const fs::path& file, std::string_view shown) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !special_mode(st.st_mode)) return std::nullopt;
  return not_regular_file_text(shown);
}

std::error_code copy_file_keeping_time(const fs::path& from, const fs::path& to, fs::copy_options options) {
  struct stat st {};
  // Taken before the copy, because reading the source may itself move its access time.
  const bool timed = ::stat(from.c_str(), &st) == 0;
  std::error_code ec;
  // copy_file can return false with no error when the options skip an existing target; that
  // becomes file_exists, and the target's times stay untouched.
  if (!fs::copy_file(from, to, options, ec)) return ec ? ec : std::make_error_code(std::errc::file_exists);
  if (!timed) return {};
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0)
    log_warning("vault", "date de " + path_text(to) + " non reprise : " + errno_text(errno));
  return {};
}

Status write_whole_file(const fs::path& file, std::span<const std::uint8_t> bytes) {
  // Without waiting: a named pipe left under the temporary name must not
  // hold the thread until a reader comes.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return Err{errno_text(errno)};
  // A pipe without a reader already failed at open with ENXIO; one that has a reader gets this far
  // and is refused here.
  if (struct stat st {}; ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Err{not_regular_file_text(file.filename().native())};
  }
  // Back to ordinary blocking writes for the regular file.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may accept fewer bytes than asked, so the next round resumes at done.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close may overwrite errno.
      int e = errno;
      ::close(fd);
      return Err{errno_text(e)};
    }
    done += static_cast<std::size_t>(n);
  }
  // EINVAL and EROFS mean the descriptor does not support syncing, so they do not fail the write.
  if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    int e = errno;
    ::close(fd);
    return Err{errno_text(e)};
  }
  // Some file systems report a delayed write error only at close.
  if (::close(fd) != 0) return Err{errno_text(errno)};
  return ok_status();
}

Result<std::vector<std::uint8_t>> read_whole_file(const fs::path& file, std::string_view shown) {
  if (auto refused = special_file_refusal(file, shown)) return Err{*refused};
  // The file may be swapped for a pipe between the test and the opening:
  // opening without waiting and looking again at what was opened closes
  // that gap.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Err{errno_text(errno)};
  std::vector<std::uint8_t> out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && special_mode(st.st_mode)) {
    ::close(fd);
    return Err{not_regular_file_text(shown)};
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The size is only a hint for the allocation; the loop reads until end of file, even if the file
  // grew or reports size 0.
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[64 * 1024];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return Err{errno_text(e)};
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

}  // namespace verolune
