#pragma once
// Whether one folder is another, lies inside it or holds it. Commands that
// copy or move a whole vault ask this before they start, so that no copy
// descends into its own output.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace verolune {

// The components as written, "" and "." left out ("/v" and "/v/" alike).
std::vector<std::string> path_components(const std::filesystem::path& p);

enum class PathRelation { Same, Inside, Contains, Apart };

// a compared with b, component by component as written (repeated
// separators and "." ignored, nothing resolved): Inside means a lies below b.
PathRelation lexical_relation(const std::filesystem::path& a, const std::filesystem::path& b);

// The path made absolute, links and ".." resolved for the part that exists.
std::optional<std::filesystem::path> resolved(const std::filesystem::path& p);

// Resolved when both paths can be (a link, a ".." or another spelling of the
// same folder must not hide that one lies in the other), else as written.
PathRelation path_relation(const std::filesystem::path& a, const std::filesystem::path& b);

// In iCloud Drive as written (the placement rule), or once links and ".."
// are resolved, so that a link into the container counts as the container.
bool placed_in_icloud(const std::filesystem::path& p);

inline bool same_or_inside(PathRelation r) { return r == PathRelation::Same || r == PathRelation::Inside; }

}  // namespace verolune
