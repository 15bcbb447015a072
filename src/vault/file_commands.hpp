#pragma once
// The file commands: what the pages read, write, list, scan, move and remove
// inside the open vault, through vault-relative paths.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"
#include "vault_state.hpp"

namespace verolune {

struct ListEntry {
  std::string name;
  bool is_dir = false;
};

struct ScanEntry {
  std::string rel;
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // whole seconds since 1970 UTC
  bool nuage = false;          // stands for a file iCloud has not downloaded
};

std::string serialize_list_entry(const ListEntry& e);
std::string serialize_scan_entry(const ScanEntry& e);
std::string reply_list_entries(const std::vector<ListEntry>& entries);
std::string reply_scan_entries(const std::vector<ScanEntry>& entries);

// The file a listed placeholder stands for: "." + name + ".icloud", at least
// 9 bytes, not beginning "..". (Counting placeholders is looser.)
std::optional<std::string> listed_placeholder_target(std::string_view name);
// The temporary file a write goes through: notes.pdf -> notes.pdf.part,
// notes -> notes.tmp.part.
std::filesystem::path temporary_write_path(const std::filesystem::path& target);
// The component texts of a path, for joining with "/".
std::vector<std::string> path_components_text(const std::filesystem::path& p);
// Removes the folder when it holds only what counts as empty (.DS_Store,
// "._…", "Icon\r", folders that qualify themselves); never fails.
bool remove_tree_if_empty(const std::filesystem::path& folder);
// Removes emptied folders upwards from start, never the root nor its direct
// children.
void prune_empty_parents(const std::filesystem::path& root, const std::optional<std::filesystem::path>& start);

Result<std::string> vault_path(Vault& vault, const std::string& rel);
Result<bool> vault_exists(Vault& vault, const std::string& rel);
Result<std::vector<std::uint8_t>> vault_read(Vault& vault, const std::string& rel);
Result<std::string> vault_read_text(Vault& vault, const std::string& rel);
Result<std::string> vault_write(Vault& vault, const std::string& rel, std::span<const std::uint8_t> bytes);
Result<std::string> vault_write_text(Vault& vault, const std::string& rel, const std::string& text);
Result<std::vector<ListEntry>> vault_list(Vault& vault, const std::string& rel);
Result<std::vector<ScanEntry>> vault_scan(Vault& vault, const std::string& rel);
Result<std::string> vault_move(Vault& vault, const std::string& from, const std::string& to);
Status vault_mkdir(Vault& vault, const std::string& rel);
Result<bool> vault_remove(Vault& vault, const std::string& rel);
Result<bool> vault_retirer_si_vide(Vault& vault, const std::string& rel);

}  // namespace verolune
