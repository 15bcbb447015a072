/*
 * Joins relative paths to a vault root and finds a vault again when its folder has moved. A folder
 * passes for a vault when it holds a database file under either name, and the search puts that
 * test to the given path, its siblings, the usual places under home, then a bounded walk below
 * home. Filesystem errors count as nothing found, so the search goes on to the next place.
 */
#include "paths.hpp"

#include <cstdlib>
#include <fstream>
#include <utility>

#include "errors.hpp"

namespace verolune {

const std::vector<std::string_view> kHomeCandidateNames = {
    "VEROLUNE",           "Verolune",           "TRESSIN",           "Tressin",
    "Documents/VEROLUNE", "Documents/Verolune", "Documents/TRESSIN", "Documents/Tressin",
    "Desktop/VEROLUNE",   "Desktop/TRESSIN",    "Bureau/VEROLUNE",   "Bureau/TRESSIN",
};

const std::vector<std::string_view> kSkippedFolderNames = {
    "Movies", "Photos", "Applications", "node_modules", "Library", "Pictures", "Music", "AppData",
};

namespace {

bool is_drive_piece(std::string_view piece) {
  if (piece.size() < 2) return false;
  char c = piece[0];
  bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return letter && piece[1] == ':';
}

}  // namespace

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool something_at(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool name_taken(const fs::path& p) {
  std::error_code ec;
  auto st = fs::symlink_status(p, ec);
  return !ec && st.type() != fs::file_type::not_found;
}

Result<fs::path> join_inside_vault(const fs::path& root, std::string_view rel) {
  const std::string refused_abs = "chemin absolu refusé : " + cut_echo(rel);
  if (!rel.empty() && (rel.front() == '/' || rel.front() == '\\')) return Err{refused_abs};
  // The path checked must be the path used: a NUL would cut the name short
  // at the system call.
  if (auto nul = nul_path_refusal(rel)) return Err{*nul};
  // Built piece by piece from the text alone, so the target need not exist. "Cours//a/./b" gives
  // root/Cours/a/b, an empty text gives root itself, and ".." is refused even where the result
  // would stay inside, as in "a/../b".
  fs::path out = root;
  std::size_t start = 0;
  while (start <= rel.size()) {
    std::size_t end = rel.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = rel.size();
    std::string_view piece = rel.substr(start, end - start);
    start = end + 1;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") return Err{"remontée de dossier refusée : " + cut_echo(rel)};
    if (is_drive_piece(piece)) return Err{refused_abs};
    out /= fs::path(std::string(piece));
  }
  return out;
}

bool has_vault_database(const fs::path& folder) {
  std::error_code ec;
  // Either name will do, so a folder whose database has not been converted yet is still found.
  if (fs::is_regular_file(folder / "verolune.db", ec)) return true;
  return fs::is_regular_file(folder / "tressin.db", ec);
}

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  std::string s(v);
  if (find_utf8_problem(s)) return std::nullopt;
  return s;
}

std::optional<fs::path> home_folder() {
  if (auto h = env_text("HOME")) return fs::path(*h);
  if (auto h = env_text("USERPROFILE")) return fs::path(*h);
  auto drive = env_text("HOMEDRIVE");
  auto hp = env_text("HOMEPATH");
  // Joined as plain text: HOMEPATH starts with its own separator, as in "C:" and "\Users\x".
  if (drive && hp) return fs::path(*drive + *hp);
  return std::nullopt;
}

std::vector<fs::path> find_vault_folders() {
  std::vector<fs::path> finds;
  auto home = home_folder();
  if (!home) return finds;
  // The number is how many levels may still be listed: home/a/b/c is tested for a database, but
  // its subfolders are not.
  std::vector<std::pair<fs::path, int>> stack{{*home, 3}};
  int budget = 3000;
  while (!stack.empty() && budget > 0 && finds.size() < 4) {
    auto [folder, depth] = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) continue;
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      if (budget == 0) break;
      std::error_code e2;
      const auto& entry = *it;
      if (entry.is_symlink(e2) || e2) continue;
      if (!entry.is_directory(e2) || e2) continue;
      // Counted before the name is looked at, so skipped folders use up the budget too.
      --budget;
      std::string name = path_text(entry.path().filename());
      bool skipped = !name.empty() && name.front() == '.';
      for (auto s : kSkippedFolderNames)
        if (name == s) skipped = true;
      if (skipped) continue;
      if (has_vault_database(entry.path())) {
        // A vault found is not searched further, so one nested inside it is not reported.
        finds.push_back(entry.path());
      } else if (depth >= 2) {
        stack.emplace_back(entry.path(), depth - 1);
      }
    }
  }
  return finds;
}

std::optional<fs::path> locate_vault(const fs::path& path) {
  if (has_vault_database(path)) return path;
  // "/a/v/" names v too: its parent is /a, not /a/v.
  fs::path parent = path.has_filename() ? path.parent_path() : path.parent_path().parent_path();
  // "/" is its own parent and a bare relative name has an empty one: neither gives siblings to
  // list.
  if (!parent.empty() && parent != path) {
    std::error_code ec;
    fs::directory_iterator it(parent, ec), end;
    if (!ec) {
      std::vector<fs::path> found;
      for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code e2;
        if (!it->is_directory(e2) || e2) continue;  // links followed
        if (has_vault_database(it->path())) found.push_back(it->path());
      }
      if (found.size() == 1) return found.front();
      // With several vaults side by side nothing tells which one was meant, and going on to home
      // could open an unrelated one.
      if (found.size() >= 2) return std::nullopt;
    }
  }
  if (auto home = home_folder()) {
    for (auto name : kHomeCandidateNames) {
      fs::path c = *home / fs::path(std::string(name));
      if (has_vault_database(c)) return c;
    }
  }
  auto finds = find_vault_folders();
  // Here too, only a single find is taken as the answer.
  if (finds.size() == 1) return finds.front();
  return std::nullopt;
}

void write_last_vault_file(const std::optional<fs::path>& file, const fs::path& root) {
  if (!file) return;
  std::error_code ec;
  fs::create_directories(file->parent_path(), ec);
  if (ec) return;
  // Truncating keeps the tail of a longer earlier path out of the file.
  std::ofstream out(*file, std::ios::binary | std::ios::trunc);
  if (!out) return;
  out << path_text(root);
}

}  // namespace verolune
