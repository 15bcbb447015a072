/*
 * Goes through a folder tree in two ways: walk_tree keeps its pending folders in a vector and
 * hands entries to callbacks, while copy_tree calls itself for a subfolder and passes a returned
 * error up. Both read an entry's type without following links, so a link back to a parent folder
 * cannot make them loop.
 */
#include "tree.hpp"

#include <vector>

#include "errors.hpp"
#include "opening.hpp"

namespace verolune {

namespace fs = std::filesystem;

void walk_tree(const fs::path& root, const std::function<bool(const fs::directory_entry&, const std::string&)>& enter,
               const std::function<void(const fs::directory_entry&, const std::string&)>& visit) {
  std::vector<fs::path> stack{root};
  while (!stack.empty()) {
    fs::path folder = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) continue;
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code e2;
      auto st = it->symlink_status(e2);
      if (e2) continue;
      std::string name = path_text(it->path().filename());
      if (fs::is_directory(st)) {
        if (enter(*it, name)) stack.push_back(it->path());
      } else {
        visit(*it, name);
      }
    }
  }
}

Status copy_tree(const fs::path& source, const fs::path& target, const TreeCopy& how) {
  std::error_code ec;
  if (!fs::is_directory(source, ec)) return ok_status();
  // Made before the listing, so that an empty folder is copied too and copy_file finds the parent
  // folder in place.
  if (auto made = create_folder_all(target); !made) return made;
  fs::directory_iterator it(source, ec), end;
  if (ec) return Err{io_error_text(ec)};
  for (; it != end; it.increment(ec)) {
    if (ec) return Err{io_error_text(ec)};
    const fs::path from = it->path();
    std::string name = path_text(from.filename());
    // skip may be left unset, and then nothing is left out; copy_file is called without such a
    // test, so it must be set.
    if (how.skip && how.skip(from, name)) continue;
    const fs::path to = target / from.filename();
    std::error_code e2;
    auto st = it->symlink_status(e2);
    if (e2) return Err{io_error_text(e2)};
    if (fs::is_directory(st)) {
      if (auto sub = copy_tree(from, to, how); !sub) return sub;
      continue;
    }
    if (auto one = how.copy_file(from, to); !one) return one;
  }
  return ok_status();
}

}  // namespace verolune
