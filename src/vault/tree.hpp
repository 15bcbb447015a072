#pragma once
// Walking and copying a folder tree: the one way the commands that count,
// report or copy what a vault holds go through its folders.
#include <filesystem>
#include <functional>
#include <string>

#include "result.hpp"

namespace verolune {

// Lists every folder once, from an explicit stack (the folder pushed last
// is listed first), so that a deep tree never exhausts a thread's stack.
// A real folder (not a link) is entered when enter says so; every other
// entry goes to visit. Both get the entry and its name as text. A folder
// that cannot be listed is passed over, so is an entry whose type cannot be
// read; a listing that fails part-way ends there.
void walk_tree(const std::filesystem::path& root,
               const std::function<bool(const std::filesystem::directory_entry&, const std::string&)>& enter,
               const std::function<void(const std::filesystem::directory_entry&, const std::string&)>& visit);

// How copy_tree treats the entries it meets.
struct TreeCopy {
  // Leaves the entry out (a folder with everything below it).
  std::function<bool(const std::filesystem::path& from, const std::string& name)> skip;
  // Copies an entry that is not a real folder (a file, or a link, whose
  // target's content is copied).
  std::function<Status(const std::filesystem::path& from, const std::filesystem::path& to)> copy_file;
};

// Copies the tree under source into target, entries in listing order: a
// source that is not a folder (links followed) copies nothing, the target
// folders are made as they are met (empty ones too), and the first error
// (the system text for a folder that cannot be made or listed or an entry
// that cannot be read, or copy_file's own) ends the copy.
Status copy_tree(const std::filesystem::path& source, const std::filesystem::path& target, const TreeCopy& how);

}  // namespace verolune
