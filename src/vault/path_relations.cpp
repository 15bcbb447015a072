/*
 * Decides how two folders lie to each other by matching their components from the front, after
 * resolving both on disk. The iCloud check reuses that comparison against the container once the
 * written path alone has not settled it.
 */
#include "path_relations.hpp"

#include <optional>
#include <string>
#include <vector>

#include "icloud_rules.hpp"

namespace verolune {

namespace fs = std::filesystem;

std::vector<std::string> path_components(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& piece : p) {
    const std::string& s = piece.native();
    if (s.empty() || s == ".") continue;
    out.push_back(s);
  }
  return out;
}

PathRelation lexical_relation(const fs::path& a, const fs::path& b) {
  auto ca = path_components(a), cb = path_components(b);
  std::size_t n = std::min(ca.size(), cb.size());
  // Whole components are compared, so "/v2" and "/v" are Apart. "/v/Cours" against "/v" matches on
  // "/" and "v", and the longer first path makes it Inside.
  for (std::size_t i = 0; i < n; ++i)
    if (ca[i] != cb[i]) return PathRelation::Apart;
  if (ca.size() == cb.size()) return PathRelation::Same;
  return ca.size() > cb.size() ? PathRelation::Inside : PathRelation::Contains;
}

std::optional<fs::path> resolved(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) return std::nullopt;
  fs::path r = fs::weakly_canonical(abs, ec);
  if (ec) return std::nullopt;
  return r;
}

bool placed_in_icloud(const fs::path& p) {
  if (is_in_icloud(p)) return true;
  auto rp = resolved(p);
  if (!rp) return false;
  if (is_in_icloud(*rp)) return true;
  auto container = icloud_container();
  return container && same_or_inside(path_relation(*rp, *container));
}

PathRelation path_relation(const fs::path& a, const fs::path& b) {
  auto ra = resolved(a), rb = resolved(b);
  // One resolved path against one as written could make the same folder look Apart.
  if (!ra || !rb) return lexical_relation(a, b);
  return lexical_relation(*ra, *rb);
}

}  // namespace verolune
