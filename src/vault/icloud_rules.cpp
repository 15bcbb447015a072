/*
 * Decides whether a path lies in iCloud and recognises files that iCloud lists but has not
 * downloaded. Paths are compared component by component, without touching the disk, while the
 * placeholder and content tests look at the file system. File system errors in those two tests
 * read as "not there" or "empty".
 */
#include "icloud_rules.hpp"

#include <string>
#include <vector>

#include "errors.hpp"
#include "paths.hpp"
#include "tree.hpp"

namespace verolune {

namespace {

// Splits on both kinds of slash and drops empty and "." pieces: "/a//./b" gives "a", "b". A
// leading slash leaves no trace, and ".." is kept as it is.
std::vector<std::string> components(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = s.size();
    std::string_view piece = s.substr(start, end - start);
    start = end + 1;
    if (piece.empty() || piece == ".") continue;
    out.emplace_back(piece);
  }
  return out;
}

bool is_drive(const std::string& c) {
  return c.size() == 2 && c[1] == ':' && ((c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z'));
}

bool same_component(const std::string& a, const std::string& b, bool first) {
  // Setting bit 0x20 lowers an ASCII letter, so "C:" equals "c:". Other components stay
  // case-sensitive.
  if (first && is_drive(a) && is_drive(b)) return (a[0] | 0x20) == (b[0] | 0x20);
  return a == b;
}

}  // namespace

// The container comes solely from this environment variable; without it there is none.
std::optional<std::filesystem::path> icloud_container() {
  if (auto v = env_text("VEROLUNE_ICLOUD_ESSAI")) return std::filesystem::path(*v);
  return std::nullopt;
}

bool is_in_icloud(const std::filesystem::path& p) {
  auto pc = components(path_text(p));
  if (auto c = icloud_container()) {
    auto cc = components(path_text(*c));
    // An empty container list would match any path, and a longer one would read past the end of
    // pc. Whole components are compared, so "/x/cloud2" is not inside "/x/cloud".
    if (!cc.empty() && cc.size() <= pc.size()) {
      bool lead = true;
      for (std::size_t i = 0; i < cc.size() && lead; ++i) lead = same_component(cc[i], pc[i], i == 0);
      if (lead) return true;
    }
  }
  for (const auto& c : pc)
    if (c == "Mobile Documents") return true;
  return false;
}

bool exists_or_placeholder(const std::filesystem::path& p) {
  std::error_code ec;
  if (std::filesystem::exists(p, ec)) return true;
  auto name = p.filename();
  std::string n = path_text(name);
  if (n.empty() || n == "." || n == ".." || !p.has_relative_path()) return false;
  // For "cours.pdf" this looks for ".cours.pdf.icloud" in the same folder.
  return std::filesystem::exists(p.parent_path() / ("." + n + ".icloud"), ec);
}

bool is_placeholder_name(std::string_view n) {
  // Nine is the leading dot, at least one character of name, and the seven of ".icloud".
  return n.size() >= 9 && n.front() == '.' && n.substr(n.size() - 7) == ".icloud";
}

std::uint64_t count_placeholders(const std::filesystem::path& root) {
  std::uint64_t count = 0;
  // Every real folder, hidden ones too; links are never followed.
  walk_tree(
      root, [](const auto&, const std::string&) { return true; },
      [&](const auto&, const std::string& name) {
        if (is_placeholder_name(name)) ++count;
      });
  return count;
}

bool dir_has_content(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    std::string n = path_text(it->path().filename());
    // Names starting with ".DS_", such as the Finder's ".DS_Store", do not count as content; the
    // first other entry settles the answer.
    if (n.size() < 4 || n.compare(0, 4, ".DS_") != 0) return true;
  }
  return false;
}

}  // namespace verolune
