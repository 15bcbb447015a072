/*
 * Decides whether a path lies in the scope by comparing canonical paths, piece by piece, with
 * allow and deny rules. A rule is a base folder and a reach; parse builds it from a pattern and
 * allow_dir from a folder, and both resolve the base so that it compares with resolved request
 * paths. canonical_request_path prepares the requested path, which permits then tests against both
 * lists. The lists share one mutex, and rules are resolved before it is taken, so no file system
 * call runs under the lock.
 */
#include "path_scope.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "file_resolver.hpp"

namespace verolune::platform {

namespace fs = std::filesystem;

namespace {

// A folder that cannot be resolved (gone, or not reachable) is kept as
// written: it then matches nothing that canonical paths resolve to, which
// is the safe outcome.
fs::path canonical_or_lexical(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  if (ec) c = p.lexically_normal();
  // A trailing slash gives the path an empty last piece, which depth_below would compare as a real
  // one. The root has no relative part and stays "/".
  if (!c.has_filename() && c.has_relative_path()) c = c.parent_path();  // "/x/" -> "/x"
  return c;
}

// Number of pieces of p below base, or -1 when p is not base or under it.
int depth_below(const fs::path& base, const fs::path& p) {
  // Whole pieces are compared, not characters, so "/home/al" is not a base of "/home/alice". For
  // base "/a", "/a/b/c" gives 2 and "/a" gives 0.
  auto b = base.begin();
  auto q = p.begin();
  for (; b != base.end(); ++b, ++q) {
    if (q == p.end() || *b != *q) return -1;
  }
  int n = 0;
  for (; q != p.end(); ++q) ++n;
  return n;
}

}  // namespace

std::string local_file_url_path(std::string_view url_path) {
  std::string decoded = percent_decode(url_path);
  // "/%2Fhome%2Fa" decodes to "//home/a"; dropping one slash gives "/home/a".
  if (decoded.size() >= 2 && decoded[0] == '/' && decoded[1] == '/') decoded.erase(0, 1);
  return decoded;
}

Result<fs::path> canonical_request_path(std::string_view path) {
  const std::string text(path);
  if (text.empty()) return Err{"chemin vide"};
  // System calls end a path at the first NUL, so the name opened would differ from the text given
  // here.
  if (text.find('\0') != std::string::npos) return Err{"chemin invalide : " + text};
  const fs::path p(text);
  if (!p.is_absolute()) return Err{"chemin relatif refusé : " + text};
  for (const auto& piece : p) {
    // Whole pieces are tested, so a name such as "a..b" passes.
    if (piece == "..") return Err{"remontée de dossier refusée : " + text};
  }
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  // Other failures, such as a folder that may not be searched, get this text too; plan_local_file
  // recognises its opening words.
  if (ec) return Err{"fichier introuvable : " + text};
  return c;
}

std::optional<std::string> refuse_launchable(const fs::path& canonical) {
  std::string ext = canonical.extension().string();
  // tolower is undefined for negative values, hence the unsigned char parameter.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".desktop") {
    return "ouverture refusée : " + canonical.string() + " est un lanceur d'application";
  }
  // Formats that a desktop's default handlers run rather than show.
  static constexpr std::array<std::string_view, 8> kPrograms{".exe", ".msi", ".bat", ".cmd",
                                                             ".com", ".jar", ".appimage", ".run"};
  struct stat st {};
  const bool regular = ::stat(canonical.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // The regular-file test matters because folders normally carry execute bits, which there mean
  // permission to enter, and must still open.
  if (regular && ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 ||
                  std::find(kPrograms.begin(), kPrograms.end(), ext) != kPrograms.end())) {
    return "ouverture refusée : " + canonical.string() + " est un programme";
  }
  return std::nullopt;
}

std::optional<PathScope::Rule> PathScope::parse(std::string_view pattern, const fs::path& home) {
  std::string text(pattern);
  if (text.rfind("$HOME", 0) == 0) {
    // Without a home, "$HOME/x" would shrink to "/x" and name another place.
    if (home.empty()) return std::nullopt;
    text = home.string() + text.substr(5);
  }
  Reach reach = Reach::exact;
  if (text.size() >= 3 && text.compare(text.size() - 3, 3, "/**") == 0) {
    reach = Reach::tree;
    text.resize(text.size() - 3);
  } else if (text.size() >= 2 && text.compare(text.size() - 2, 2, "/*") == 0) {
    reach = Reach::children;
    text.resize(text.size() - 2);
  }
  if (text.empty()) text = "/";
  fs::path base(text);
  // The ending has been cut off by now, so a "*" still present sits where no form allows it.
  if (!base.is_absolute() || text.find('*') != std::string::npos) return std::nullopt;
  for (const auto& piece : base) {
    if (piece == "..") return std::nullopt;
  }
  return Rule{canonical_or_lexical(base), reach};
}

bool PathScope::matches(const Rule& rule, const fs::path& canonical) {
  // For base "/d", "/d" is at depth 0, "/d/f" at 1 and "/d/e/f" at 2: a children rule covers the
  // first two, a tree rule all three.
  const int below = depth_below(rule.base, canonical);
  if (below < 0) return false;
  switch (rule.reach) {
    case Reach::exact:
      return below == 0;
    case Reach::children:
      return below <= 1;
    case Reach::tree:
      return true;
  }
  return false;
}

void PathScope::allow_dir(const fs::path& dir, bool recursive) {
  Rule rule{canonical_or_lexical(dir), recursive ? Reach::tree : Reach::children};
  std::lock_guard lock(mutex_);
  allow_.push_back(std::move(rule));
}

std::optional<std::string> PathScope::allow_pattern(std::string_view pattern, const fs::path& home) {
  auto rule = parse(pattern, home);
  if (!rule) return "motif de chemin invalide : " + std::string(pattern);
  std::lock_guard lock(mutex_);
  allow_.push_back(std::move(*rule));
  return std::nullopt;
}

std::optional<std::string> PathScope::deny_pattern(std::string_view pattern, const fs::path& home) {
  auto rule = parse(pattern, home);
  if (!rule) return "motif de chemin invalide : " + std::string(pattern);
  std::lock_guard lock(mutex_);
  deny_.push_back(std::move(*rule));
  return std::nullopt;
}

bool PathScope::permits(const fs::path& canonical) const {
  std::lock_guard lock(mutex_);
  // A deny match ends the search, so it wins over an allow rule however specific, and the order of
  // adding rules does not matter.
  for (const auto& rule : deny_) {
    if (matches(rule, canonical)) return false;
  }
  return std::any_of(allow_.begin(), allow_.end(), [&](const Rule& r) { return matches(r, canonical); });
}

Result<fs::path> PathScope::check(std::string_view path) const {
  auto canonical = canonical_request_path(path);
  if (!canonical) return canonical;
  if (!permits(*canonical)) return Err{"hors de la portée autorisée : " + std::string(path)};
  return canonical;
}

}  // namespace verolune::platform
