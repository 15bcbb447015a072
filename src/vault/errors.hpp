#pragma once
// Error texts shared by every command.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace verolune {

inline constexpr std::string_view kVaultNotOpen = "vault non ouvert";
inline constexpr std::string_view kPoisonedLock = "poisoned lock: another task failed inside";

// The system's message for the code, then " (os error N)"; an error without a
// system code gives its own message.
std::string io_error_text(const std::error_code& ec);
std::string io_error_text(const std::filesystem::filesystem_error& e);
std::string errno_text(int err);

struct Utf8Problem {
  std::size_t index;
  std::size_t length;  // 0 when the bytes end inside a sequence
};
// First invalid place in the bytes, or nothing when they are valid UTF-8.
std::optional<Utf8Problem> find_utf8_problem(std::string_view bytes);
std::string utf8_error_text(const Utf8Problem& p);
// Invalid sequences replaced by U+FFFD, the way a lossy decoder does.
std::string utf8_lossy(std::string_view bytes);
// A path as UTF-8 text for the page (U+FFFD for what is not text).
std::string path_text(const std::filesystem::path& p);

// What an error text may repeat of its input: a bad line of fifty megabytes
// must not come back whole. Longer texts are cut at a character boundary
// and end with "…".
inline constexpr std::size_t kEchoLimit = 200;
std::string cut_echo(std::string_view text, std::size_t limit = kEchoLimit);

// A text that becomes a path must hold no NUL: the system call would stop
// there and act on another name. The refusal shows each NUL as \0.
std::string nul_shown(std::string_view text);
std::optional<std::string> nul_path_refusal(std::string_view text);

}  // namespace verolune
