/*
 * Stores each device's changes as small compressed files, and lets other devices find out what is
 * new. The commands check the names they are given, work out a folder from the vault root or the
 * iCloud container, then call the plain file functions, through the runtime's blocking call except
 * for removal. Those file functions check no names they receive, so a new caller has to do it
 * first. Listing keeps just the names that the write side accepts, which is what hides
 * temporaries. Listing and fingerprinting treat an unreadable folder as empty, while reading and
 * writing report errors.
 */
#include "journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "compression.hpp"
#include "errors.hpp"
#include "file_io.hpp"
#include "icloud_rules.hpp"
#include "paths.hpp"
#include "text.hpp"

namespace verolune {

namespace fs = std::filesystem;

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  // The size test comes first: without it, a suffix longer than s would make the unsigned
  // subtraction wrap.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The device folder under the open root, found again first if it has gone.
// The name is tested by the callers.
Result<fs::path> journal_device_dir(Vault& vault, const std::string& appareil) {
  return vault.with_open<fs::path>(true, [&](ActiveVault& v) -> Result<fs::path> {
    return v.root / kJournalFolder / appareil;
  });
}

// The iCloud container needs neither an open vault nor the lock.
Result<fs::path> icloud_container_or_root(Vault& vault, bool conteneur) {
  if (!conteneur) return vault_root_copy(vault);
  if (auto c = icloud_container()) return *c;
  return Err{"iCloud n'est pas disponible"};
}

}  // namespace

bool journal_name_ok(std::string_view name) {
  if (name.empty() || name.size() > 120 || name.front() == '.') return false;
  for (unsigned char c : name) {
    // Explicit ASCII ranges do not depend on the locale. Every byte of an accented letter in UTF-8
    // is above 0x7F and is refused, and so are "/" and the zero byte.
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_';
    if (!ok) return false;
  }
  return true;
}

Status check_journal_name(std::string_view name) {
  if (journal_name_ok(name)) return ok_status();
  return Err{"nom de journal refusé : " + cut_echo(name)};
}

nlohmann::ordered_json journal_devices_json(const std::vector<JournalDevice>& devices) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& d : devices) {
    nlohmann::ordered_json dev;
    dev["appareil"] = d.appareil;
    auto files = nlohmann::ordered_json::array();
    for (const auto& e : d.fichiers) {
      nlohmann::ordered_json f;
      f["nom"] = e.nom;
      f["pret"] = e.pret;
      files.push_back(std::move(f));
    }
    dev["fichiers"] = std::move(files);
    out.push_back(std::move(dev));
  }
  return out;
}

// Compresses the text, writes it to a temporary beside its final place, then renames it. An entry
// already bearing this name is replaced.
Status journal_write_entry(const fs::path& device_dir, const std::string& nom, const std::string& texte) {
  std::error_code ec;
  fs::create_directories(device_dir, ec);
  if (ec) return Err{io_error_text(ec)};
  auto packed = zstd_compress(texte, 3);
  if (!packed) return packed.take_error();
  // The leading dot keeps the temporary out of journal_list_devices, which refuses such names:
  // "a.zst" is written as ".a.zst.part". Staying in the same folder keeps the rename within one
  // file system, which it needs to work in a single step.
  fs::path part = device_dir / ("." + nom + ".part");
  if (auto w = write_whole_file(part, *packed); !w) return w;
  // The entry appears under its name only whole: readers never see a
  // partly written one.
  if (::rename(part.c_str(), (device_dir / nom).c_str()) != 0) return Err{errno_text(errno)};
  return ok_status();
}

Result<std::string> journal_read_entry(const fs::path& base, const fs::path& entry) {
  // An entry known to iCloud but not yet on this disk gets its own error prefix, so it can be told
  // from a real failure. An entry with neither file nor placeholder goes on to the read below and
  // fails there.
  if (is_in_icloud(base) && !is_file(entry) && exists_or_placeholder(entry))
    return Err{"ICLOUD_EN_TELECHARGEMENT : " + path_text(entry) + " arrive d'iCloud"};
  auto bytes = read_whole_file(entry, entry.lexically_relative(base).generic_string());
  if (!bytes) return bytes.take_error();
  auto text = zstd_decompress(*bytes);
  if (!text) return text.take_error();
  std::string s(text->begin(), text->end());
  // The bytes come from a file that another device may have written, so they are checked before
  // being returned as text.
  if (auto p = find_utf8_problem(s)) return Err{utf8_error_text(*p)};
  return s;
}

std::vector<JournalDevice> journal_list_devices(const fs::path& journal_dir) {
  std::vector<JournalDevice> devices;
  std::error_code ec;
  fs::directory_iterator it(journal_dir, ec), end;
  // A journal folder that does not exist yet gives an empty list, not an error.
  if (ec) return devices;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = path_text(it->path().filename());
    std::error_code e2;
    // Stray files and hidden names at this level are passed over. is_directory follows links, so a
    // link to a folder counts as a device.
    if (!journal_name_ok(name) || !fs::is_directory(it->path(), e2)) continue;
    JournalDevice dev{name, {}};
    std::error_code e3;
    fs::directory_iterator fit(it->path(), e3);
    // A device folder that cannot be read, or fails midway, is still listed, with the entries
    // found so far. Its errors stay in e3 and do not stop the outer loop.
    for (; !e3 && fit != end; fit.increment(e3)) {
      std::string n = path_text(fit->path().filename());
      if (is_placeholder_name(n)) {
        // Only the name decides: the placeholder itself is not examined.
        std::string m = n.substr(1, n.size() - 8);
        // The cut removes the leading dot and the seven bytes of ".icloud": ".1.zst.icloud" has 13
        // bytes, so 5 are kept from position 1, giving "1.zst". The minimum length of a
        // placeholder name keeps the subtraction from wrapping.
        if (journal_name_ok(m) && ends_with(m, ".zst")) dev.fichiers.push_back({m, false});
      } else if (journal_name_ok(n) && ends_with(n, ".zst")) {
        dev.fichiers.push_back({n, is_file(fit->path())});
      }
    }
    // Directory order is unspecified, hence the sorting. The comparison goes byte by byte, so
    // "10.zst" comes before "9.zst".
    std::stable_sort(dev.fichiers.begin(), dev.fichiers.end(),
                     [](const JournalEntry& a, const JournalEntry& b) { return a.nom < b.nom; });
    devices.push_back(std::move(dev));
  }
  std::stable_sort(devices.begin(), devices.end(),
                   [](const JournalDevice& a, const JournalDevice& b) { return a.appareil < b.appareil; });
  return devices;
}

// Builds a text such as "mac:2000000005|pc:3000000000" from the modification times of the
// journal's direct entries, without opening a device folder. Adding, renaming or removing an entry
// updates its folder's time, so the text changes when another device's entries do.
std::string journal_fingerprint(const fs::path& journal_dir, const std::optional<std::string>& moi) {
  std::vector<std::string> items;
  std::error_code ec;
  fs::directory_iterator it(journal_dir, ec), end;
  // The empty text stands both for an unreadable journal folder and for one with no other device
  // in it.
  if (ec) return {};
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = path_text(it->path().filename());
    // The caller's own folder is left out, so its own writes do not look like news.
    if (moi && *moi == name) continue;
    // The entry's own time, as the folder listing shows it: links are not
    // followed.
    struct stat st {};
    // A folder that vanished since it was listed is skipped, and the others still count.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    unsigned long long ns = 0;
    // A time before 1970 stays at 0, since a negative value would wrap in the unsigned product. 2
    // s and 5 ns give 2000000005.
    if (st.st_mtim.tv_sec >= 0)
      ns = static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ULL +
           static_cast<unsigned long long>(st.st_mtim.tv_nsec);
    items.push_back(name + ":" + std::to_string(ns));
  }
  // Without the sort, an unchanged journal could give a different text whenever the directory
  // order changed.
  std::sort(items.begin(), items.end());
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back('|');
    out += items[i];
  }
  return out;
}

// Counts the entries really removed. A name that is missing or cannot be removed is skipped
// without an error, so the result may be smaller than the list.
std::uint64_t journal_remove_entries(const fs::path& device_dir, const std::vector<std::string>& noms) {
  std::uint64_t removed = 0;
  // unlink, not a generic remove: a folder that carries an entry's name
  // must never go.
  for (const auto& n : noms)
    if (::unlink((device_dir / n).c_str()) == 0) ++removed;
  return removed;
}

Status journal_ecrire(Vault& vault, Runtime& rt, const std::string& appareil, const std::string& nom,
                      const std::string& texte) {
  // Both names are checked before they are joined to a path: with the filesystem "/" operator, a
  // part beginning with "/" would replace everything before it.
  if (auto c = check_journal_name(appareil); !c) return c;
  if (auto c = check_journal_name(nom); !c) return c;
  auto dir = journal_device_dir(vault, appareil);
  if (!dir) return dir.take_error();
  return rt.blocking<Unit>([d = *dir, nom, texte]() { return journal_write_entry(d, nom, texte); });
}

Result<std::string> journal_lire(Vault& vault, Runtime& rt, const std::string& appareil, const std::string& nom,
                                 bool conteneur) {
  if (auto c = check_journal_name(appareil); !c) return c.take_error();
  if (auto c = check_journal_name(nom); !c) return c.take_error();
  auto base = icloud_container_or_root(vault, conteneur);
  if (!base) return base.take_error();
  fs::path entry = *base / kJournalFolder / appareil / nom;
  return rt.blocking<std::string>([b = *base, entry]() { return journal_read_entry(b, entry); });
}

Result<std::vector<JournalDevice>> journal_lister(Vault& vault, Runtime& rt, bool conteneur) {
  auto base = icloud_container_or_root(vault, conteneur);
  if (!base) return base.take_error();
  fs::path j = *base / kJournalFolder;
  return rt.blocking<std::vector<JournalDevice>>(
      [j]() -> Result<std::vector<JournalDevice>> { return journal_list_devices(j); });
}

Result<std::string> journal_empreinte(Vault& vault, Runtime& rt, const std::optional<std::string>& moi) {
  auto root = vault_root_copy(vault);
  if (!root) return root.take_error();
  fs::path j = *root / kJournalFolder;
  return rt.blocking<std::string>([j, moi]() -> Result<std::string> { return journal_fingerprint(j, moi); });
}

Result<std::uint64_t> journal_supprimer(Vault& vault, const std::string& appareil,
                                        const std::vector<std::string>& noms) {
  // Every name is checked before anything is removed.
  if (auto c = check_journal_name(appareil); !c) return c.take_error();
  for (const auto& n : noms)
    if (auto c = check_journal_name(n); !c) return c.take_error();
  auto dir = journal_device_dir(vault, appareil);
  if (!dir) return dir.take_error();
  return journal_remove_entries(*dir, noms);
}

Result<std::string> journal_nom_appareil() {
  char name[256] = {};
  // The last byte is kept out of the call and stays zero, because a host name cut to fit may come
  // back without its terminator.
  if (::gethostname(name, sizeof name - 1) != 0) return Err{"nom de l'ordinateur illisible : " + errno_text(errno)};
  std::string text(trim_white_space(utf8_lossy(name)));
  if (text.empty()) return Err{"nom de l'ordinateur illisible : il n'en a pas"};
  return text;
}

}  // namespace verolune
