#pragma once
// Which local files the windows may reach: the local-file scheme's
// allow-list and the paths the opener may hand to the system. Every check
// runs on the percent-decoded, canonical path (links resolved), so neither
// an escaped ".." nor a link out of an allowed folder gets through.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../../vault/result.hpp"

namespace verolune::platform {

// The canonical form of a local path a page asked for: absolute, without a
// ".." piece, existing, links resolved. The error text otherwise.
Result<std::filesystem::path> canonical_request_path(std::string_view path);

// The path carried by a local-file URL's path part: percent escapes decoded;
// "/%2Fhome%2F…" (one encoded absolute path) and "/home/…" both give
// "/home/…".
std::string local_file_url_path(std::string_view url_path);

// Why a file must not be handed to the system's handler: programs (any
// execute bit on a regular file, or a program format the desktop would
// run) and desktop launchers. nullopt when it may be opened.
std::optional<std::string> refuse_launchable(const std::filesystem::path& canonical);

class PathScope {
 public:
  // A folder and, when recursive, everything under it; otherwise the folder
  // and its direct entries. Safe from any thread.
  void allow_dir(const std::filesystem::path& dir, bool recursive);

  // "DIR/**" (the folder and everything under it), "DIR/*" (the folder's
  // direct entries) or an exact path; "$HOME" at the head stands for home.
  // The error text when the pattern is not one of those forms.
  std::optional<std::string> allow_pattern(std::string_view pattern, const std::filesystem::path& home);
  std::optional<std::string> deny_pattern(std::string_view pattern, const std::filesystem::path& home);

  // Whether a canonical path is allowed and not denied.
  bool permits(const std::filesystem::path& canonical) const;

  // The canonical path when it is in the scope, else the error text.
  Result<std::filesystem::path> check(std::string_view path) const;

 private:
  enum class Reach { exact, children, tree };
  struct Rule {
    std::filesystem::path base;
    Reach reach;
  };
  static std::optional<Rule> parse(std::string_view pattern, const std::filesystem::path& home);
  static bool matches(const Rule& rule, const std::filesystem::path& canonical);

  mutable std::mutex mutex_;
  std::vector<Rule> allow_;
  std::vector<Rule> deny_;
};

}  // namespace verolune::platform
