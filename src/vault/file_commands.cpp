/*
 * Carries out the file commands on the open vault. Each command runs inside Vault::with_open,
 * mostly by way of on_target, which resolves the vault-relative path before the body touches the
 * disk. Writes fill a temporary file beside the target and reach the final name by a rename. A
 * move looks for a free name if the wanted one is taken, renames, then prunes the folders it
 * emptied. Listing and scanning show iCloud placeholders under the names they stand for, leave out
 * other dot names, and have their own JSON serializers.
 */
#include "file_commands.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "database.hpp"
#include "errors.hpp"
#include "file_io.hpp"
#include "icloud_rules.hpp"
#include "opening.hpp"
#include "path_relations.hpp"
#include "paths.hpp"

namespace verolune {

namespace {

// Last number vault_move tries when a name is taken. Counting starts at 2, so there are at most
// 498 candidates.
constexpr int kFreeNameLast = 499;

bool same_path(const fs::path& a, const fs::path& b) { return lexical_relation(a, b) == PathRelation::Same; }

// p lies strictly below root.
bool is_under(const fs::path& root, const fs::path& p) { return lexical_relation(p, root) == PathRelation::Inside; }

Err root_refused(const std::string& rel) {
  return Err{"le dossier du coffre lui-même ne peut pas être visé : " + cut_echo(rel)};
}

// The common frame: the lock held throughout, the root found again if it
// has gone, the path checked against it.
template <class T, class F>
Result<T> on_target(Vault& vault, const std::string& rel, F&& body) {
  return vault.with_open<T>(true, [&](ActiveVault& v) -> Result<T> {
    auto target = join_inside_vault(v.root, rel);
    if (!target) return target.take_error();
    return body(v, *target);
  });
}

// Folders are made only inside a root that is there: a root that has gone
// (an unplugged disk) must not come back as an empty folder that quietly
// takes the files meant for the vault.
Status make_folders_in_vault(const ActiveVault& v, const fs::path& dir) {
  if (!is_folder(v.root)) return Err{missing_folder_text(path_text(v.root))};
  return create_folder_all(dir);
}

// Shared by the byte and text reads. In an iCloud vault, a target that is not there as a file but
// is known to exist gets its own marked error, so the caller can tell a file still on its way from
// one that is missing.
Result<std::vector<std::uint8_t>> read_in_vault(const ActiveVault& v, const fs::path& target, const std::string& rel) {
  if (is_in_icloud(v.root) && !is_file(target) && exists_or_placeholder(target))
    return Err{"ICLOUD_EN_TELECHARGEMENT : " + path_text(target) + " arrive d'iCloud"};
  return read_whole_file(target, rel);
}

Result<std::string> write_in_vault(Vault& vault, const std::string& rel, std::span<const std::uint8_t> bytes) {
  return on_target<std::string>(vault, rel, [&](ActiveVault& v, const fs::path& target) -> Result<std::string> {
    // Writing "onto" the root would put a stray file beside the vault.
    if (same_path(target, v.root)) return root_refused(rel);
    // The folders come first because the temporary file is created in the same folder as the
    // target. That shared folder also matters to the rename, which cannot cross file systems.
    if (auto made = make_folders_in_vault(v, target.parent_path()); !made) return made.take_error();
    const fs::path part = temporary_write_path(target);
    // The target changes only by the rename, whole; a failed write takes its
    // temporary file away with it.
    if (auto w = write_whole_file(part, bytes); !w) {
      ::unlink(part.c_str());
      return w.take_error();
    }
    if (::rename(part.c_str(), target.c_str()) != 0) {
      // The text is taken before unlink runs, since unlink may overwrite errno.
      std::string text = errno_text(errno);
      ::unlink(part.c_str());
      return Err{text};
    }
    return path_text(target);
  });
}

// "{rel}/a/b.pdf" for base/a/b.pdf.
Result<std::string> scan_rel(const fs::path& base, const fs::path& entry, const std::string& rel) {
  auto b = path_components(base), e = path_components(entry);
  // Comparing whole components, not characters, keeps /v/Cours2/a.pdf from passing as an entry of
  // /v/Cours. With rel "Cours", /v/Cours/a/b.pdf gives "Cours/a/b.pdf".
  if (e.size() < b.size() || !std::equal(b.begin(), b.end(), e.begin())) return Err{"chemin hors du dossier scanné"};
  fs::path below;
  for (std::size_t i = b.size(); i < e.size(); ++i) below /= e[i];
  std::string out = rel + "/";
  bool first = true;
  for (const auto& c : path_components_text(below)) {
    if (!first) out.push_back('/');
    out += c;
    first = false;
  }
  return out;
}

// Walks depth first and appends every find to the one shared out. base and rel stay the same at
// each level, so paths are always built from the folder where the scan began. An error from a
// subfolder ends the whole scan.
Status scan_tree(const fs::path& base, const fs::path& current, const std::string& rel, std::vector<ScanEntry>& out) {
  std::error_code ec;
  fs::directory_iterator it(current, ec), end;
  if (ec) return Err{io_error_text(ec)};
  for (; it != end; it.increment(ec)) {
    if (ec) return Err{io_error_text(ec)};
    const fs::path& p = it->path();
    std::string name = path_text(p.filename());
    // This test must come before the one for hidden names, because a placeholder also begins with
    // a dot and would be dropped there.
    if (auto stands_for = listed_placeholder_target(name)) {
      auto r = scan_rel(base, current / *stands_for, rel);
      if (!r) return r.take_error();
      // The entry takes the path and name the real file will have. Size and time stay 0 because
      // the placeholder's own figures would say nothing about that file.
      out.push_back({std::move(*r), *stands_for, 0, 0, true});
      continue;
    }
    if (name.front() == '.') continue;  // hidden, and never entered
    // lstat describes a link itself rather than what it points to. This lets the next test skip
    // links, so the walk cannot leave the folder or go round in a loop through one.
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return Err{errno_text(errno)};
    if (S_ISLNK(st.st_mode)) continue;  // links are not followed
    if (S_ISDIR(st.st_mode)) {
      if (auto sub = scan_tree(base, p, rel, out); !sub) return sub;
      continue;
    }
    auto r = scan_rel(base, p, rel);
    if (!r) return r.take_error();
    // The field is unsigned, so a time before 1970 is given as 0 instead of wrapping to a huge
    // number.
    std::uint64_t modified = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
    out.push_back({std::move(*r), name, static_cast<std::uint64_t>(st.st_size), modified, false});
  }
  return ok_status();
}

// Names that do not keep a folder from counting as empty. remove_tree_if_empty deletes files with
// these names, so adding one here means such files can be deleted.
bool ignorable_name(const std::string& name) {
  return name == ".DS_Store" || name.rfind("._", 0) == 0 || name == "Icon\r";
}

}  // namespace

std::string serialize_list_entry(const ListEntry& e) {
  std::string out = "{\"name\":";
  append_json_string(out, e.name);
  out += e.is_dir ? ",\"isDir\":true}" : ",\"isDir\":false}";
  return out;
}

std::string serialize_scan_entry(const ScanEntry& e) {
  std::string out = "{\"rel\":";
  append_json_string(out, e.rel);
  out += ",\"name\":";
  append_json_string(out, e.name);
  out += ",\"size\":" + std::to_string(e.size) + ",\"modified\":" + std::to_string(e.modified);
  out += e.nuage ? ",\"nuage\":true}" : ",\"nuage\":false}";
  return out;
}

// Joins the serialized entries with commas; an empty list gives "[]".
template <class E, class F>
static std::string json_array_of(const std::vector<E>& entries, F&& one) {
  std::string out = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out.push_back(',');
    out += one(entries[i]);
  }
  out.push_back(']');
  return out;
}

std::string reply_list_entries(const std::vector<ListEntry>& entries) {
  return json_array_of(entries, serialize_list_entry);
}

std::string reply_scan_entries(const std::vector<ScanEntry>& entries) {
  return json_array_of(entries, serialize_scan_entry);
}

std::optional<std::string> listed_placeholder_target(std::string_view name) {
  constexpr std::string_view suffix = ".icloud";
  // Nine bytes is the dot, one byte of name and the seven of ".icloud": ".a.icloud" gives "a",
  // while ".icloud" alone is refused as too short.
  if (name.size() < 9 || name[0] != '.' || name[1] == '.') return std::nullopt;
  if (name.substr(name.size() - suffix.size()) != suffix) return std::nullopt;
  return std::string(name.substr(1, name.size() - 1 - suffix.size()));
}

// The result stays in the target's folder. A leading dot does not count as the start of an
// extension, so .env becomes .env.tmp.part. An extension that is not valid UTF-8 is replaced:
// "notes." followed by the byte FF becomes notes.tmp.part.
fs::path temporary_write_path(const fs::path& target) {
  const std::string name = target.filename().native();
  std::size_t dot = name.rfind('.');
  std::string part;
  if (dot == std::string::npos || dot == 0) part = name + ".tmp.part";
  else if (find_utf8_problem(std::string_view(name).substr(dot + 1))) part = name.substr(0, dot) + ".tmp.part";
  else part = name + ".part";
  return target.parent_path() / part;
}

std::vector<std::string> path_components_text(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& c : path_components(p)) out.push_back(utf8_lossy(c));
  return out;
}

// Subfolders are removed as the walk meets them, so a false answer can still leave the folder with
// fewer empty subfolders than before. Files in the folder itself are only noted at first.
bool remove_tree_if_empty(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return false;
  std::vector<fs::path> noted;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    // The status is that of the entry itself, so a link to a folder is not entered. It counts as
    // content unless its name is ignorable.
    auto st = it->symlink_status(ec);
    if (ec) return false;
    if (fs::is_directory(st)) {
      if (!remove_tree_if_empty(it->path())) return false;
      continue;
    }
    if (!ignorable_name(it->path().filename().native())) return false;
    noted.push_back(it->path());
  }
  // Deletion waits until the whole listing has passed: a folder holding .DS_Store and one real
  // file keeps both. rmdir has the last word, since it refuses a folder that is not empty.
  for (const auto& f : noted) ::unlink(f.c_str());
  return ::rmdir(folder.c_str()) == 0;
}

// Starting from root/Cours/a/b, this tries b, then a, and stops at Cours. The climb also ends at
// the first folder that cannot be removed, or as soon as the path is not below the root.
void prune_empty_parents(const fs::path& root, const std::optional<fs::path>& start) {
  if (!start) return;
  fs::path current = *start;
  while (true) {
    if (same_path(current, root)) return;
    fs::path parent = current.parent_path();
    // The root's own folders (Cours, Decks…) stay even when emptied.
    if (same_path(parent, root)) return;
    if (!is_under(root, current)) return;
    if (!remove_tree_if_empty(current)) return;
    current = parent;
  }
}

// Only builds the path text and does not check that anything is there. Bytes that are not UTF-8
// come back as U+FFFD, so such a text no longer names the file.
Result<std::string> vault_path(Vault& vault, const std::string& rel) {
  return on_target<std::string>(vault, rel,
                                [](ActiveVault&, const fs::path& target) -> Result<std::string> { return path_text(target); });
}

Result<bool> vault_exists(Vault& vault, const std::string& rel) {
  return on_target<bool>(vault, rel, [](ActiveVault& v, const fs::path& target) -> Result<bool> {
    // Outside iCloud this is the only test, so a folder answers false there.
    if (is_file(target)) return true;
    // In iCloud a file may be only announced; folders count there too.
    if (is_in_icloud(v.root)) return exists_or_placeholder(target);
    return false;
  });
}

Result<std::vector<std::uint8_t>> vault_read(Vault& vault, const std::string& rel) {
  return on_target<std::vector<std::uint8_t>>(
      vault, rel, [&rel](ActiveVault& v, const fs::path& target) { return read_in_vault(v, target, rel); });
}

Result<std::string> vault_read_text(Vault& vault, const std::string& rel) {
  return on_target<std::string>(vault, rel, [&rel](ActiveVault& v, const fs::path& target) -> Result<std::string> {
    auto bytes = read_in_vault(v, target, rel);
    if (!bytes) return bytes.take_error();
    std::string text(bytes->begin(), bytes->end());
    // Invalid bytes are an error here, not replaced: a page that saved repaired text back would
    // lose the original bytes.
    if (find_utf8_problem(text)) return Err{"stream did not contain valid UTF-8"};
    return text;
  });
}

Result<std::string> vault_write(Vault& vault, const std::string& rel, std::span<const std::uint8_t> bytes) {
  return write_in_vault(vault, rel, bytes);
}

Result<std::string> vault_write_text(Vault& vault, const std::string& rel, const std::string& text) {
  return write_in_vault(vault, rel,
                        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Status vault_mkdir(Vault& vault, const std::string& rel) {
  return on_target<Unit>(vault, rel,
                         [](ActiveVault& v, const fs::path& target) { return make_folders_in_vault(v, target); });
}

Result<bool> vault_remove(Vault& vault, const std::string& rel) {
  return on_target<bool>(vault, rel, [&](ActiveVault& v, const fs::path& target) -> Result<bool> {
    // The root names the whole vault, its open database included.
    if (same_path(target, v.root)) return root_refused(rel);
    std::error_code ec;
    // A folder goes with all it holds. A path that is neither a folder nor a file answers false,
    // without an error.
    if (is_folder(target)) {
      fs::remove_all(target, ec);
      if (ec) return Err{io_error_text(ec)};
      return true;
    }
    if (is_file(target)) {
      if (::unlink(target.c_str()) != 0) return Err{errno_text(errno)};
      return true;
    }
    return false;
  });
}

Result<std::vector<ListEntry>> vault_list(Vault& vault, const std::string& rel) {
  using Out = std::vector<ListEntry>;
  return on_target<Out>(vault, rel, [](ActiveVault&, const fs::path& target) -> Result<Out> {
    Out out;
    // A path that is not a folder gives an empty list, not an error.
    if (!is_folder(target)) return out;
    std::error_code ec;
    fs::directory_iterator it(target, ec), end;
    if (ec) return Err{io_error_text(ec)};
    for (; it != end; it.increment(ec)) {
      if (ec) return Err{io_error_text(ec)};
      std::string name = path_text(it->path().filename());
      if (name.front() == '.') {
        if (auto stands_for = listed_placeholder_target(name)) out.push_back({std::move(*stands_for), false});
        continue;
      }
      // The type is that of the entry itself, so a link to a folder is listed with isDir false.
      auto st = it->symlink_status(ec);
      if (ec) return Err{io_error_text(ec)};
      out.push_back({std::move(name), fs::is_directory(st)});
    }
    // Directory order is arbitrary, so entries are sorted by the bytes of their names: "Z" comes
    // before "a".
    std::stable_sort(out.begin(), out.end(), [](const ListEntry& a, const ListEntry& b) { return a.name < b.name; });
    return out;
  });
}

Result<std::vector<ScanEntry>> vault_scan(Vault& vault, const std::string& rel) {
  using Out = std::vector<ScanEntry>;
  return on_target<Out>(vault, rel, [&](ActiveVault&, const fs::path& target) -> Result<Out> {
    Out out;
    if (!is_folder(target)) return out;
    if (auto s = scan_tree(target, target, rel, out); !s) return s.take_error();
    std::stable_sort(out.begin(), out.end(), [](const ScanEntry& a, const ScanEntry& b) { return a.rel < b.rel; });
    return out;
  });
}

// Moves one file, never a folder, and does not overwrite a different file it finds at the
// destination. The reply is the vault-relative path actually used, which callers must keep because
// it can differ from the one they asked for.
Result<std::string> vault_move(Vault& vault, const std::string& from, const std::string& to) {
  return vault.with_open<std::string>(true, [&](ActiveVault& v) -> Result<std::string> {
    auto source = join_inside_vault(v.root, from);
    if (!source) return source.take_error();
    if (!is_file(*source)) return Err{"fichier introuvable : " + cut_echo(from)};
    auto resolved = join_inside_vault(v.root, to);
    if (!resolved) return resolved.take_error();
    if (same_path(*resolved, v.root)) return root_refused(to);
    fs::path target = *resolved;
    std::string reply = to;

    // rename would silently replace whatever is at the target, so a taken name has to be dealt
    // with before that call.
    if (!same_path(*source, target) && something_at(target)) {
      std::error_code e1, e2;
      auto a = fs::canonical(*source, e1), b = fs::canonical(target, e2);
      // The same file under another spelling (letter case on a disk that
      // ignores it) is a rename, not a clash.
      bool same_file = !e1 && !e2 && a == b;
      if (!same_file) {
        std::size_t dot = to.rfind('.');
        std::string before = dot == std::string::npos ? to : to.substr(0, dot);
        std::string after = dot == std::string::npos ? "" : to.substr(dot);
        bool found = false;
        // If a.pdf is taken, a-2.pdf is tried, then a-3.pdf, and so on. Each candidate is resolved
        // against the root again, like the path first asked for.
        for (int n = 2; n <= kFreeNameLast && !found; ++n) {
          std::string candidate = before + "-" + std::to_string(n) + after;
          auto p = join_inside_vault(v.root, candidate);
          if (!p) return p.take_error();
          // The file already carries the first free name: it stays as it is.
          if (same_path(*source, *p) || !something_at(*p)) {
            target = *p;
            reply = candidate;
            found = true;
          }
        }
        if (!found) return Err{"impossible de trouver un nom libre"};
      }
    }
    // Covers a move onto itself and a source that already has the chosen name; nothing on disk
    // changes.
    if (same_path(*source, target)) return reply;
    if (auto made = make_folders_in_vault(v, target.parent_path()); !made) return made.take_error();
    if (::rename(source->c_str(), target.c_str()) != 0) return Err{"déplacement de " + cut_echo(from) + " : " + errno_text(errno)};
    // Pruning comes after the rename, since until then the source's folder still holds the file.
    // Its outcome does not affect the reply, as the move is already done.
    prune_empty_parents(v.root, source->parent_path());
    return reply;
  });
}

// Answers true only if the folder was removed. Unlike the pruning after a move, this can remove a
// direct child of the root; the root itself is refused with false, not an error.
Result<bool> vault_retirer_si_vide(Vault& vault, const std::string& rel) {
  return on_target<bool>(vault, rel, [](ActiveVault& v, const fs::path& target) -> Result<bool> {
    if (same_path(target, v.root)) return false;
    if (!is_folder(target)) return false;
    return remove_tree_if_empty(target);
  });
}

}  // namespace verolune
