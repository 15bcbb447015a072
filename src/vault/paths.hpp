#pragma once
// The vault-relative path rule, finding a vault folder again, the home
// folder and the bounded search below it, the last-vault file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace verolune {

namespace fs = std::filesystem;

extern const std::vector<std::string_view> kHomeCandidateNames;
extern const std::vector<std::string_view> kSkippedFolderNames;

// A regular file / a folder there, links followed; unreadable counts as no.
bool is_file(const fs::path& p);
bool is_folder(const fs::path& p);
// Anything at all under that name, a dangling link included.
bool name_taken(const fs::path& p);
// Its metadata can be read, links followed (a dangling link is nothing).
bool something_at(const fs::path& p);

Result<fs::path> join_inside_vault(const fs::path& root, std::string_view rel);
bool has_vault_database(const fs::path& folder);
std::optional<fs::path> locate_vault(const fs::path& path);
std::optional<fs::path> home_folder();
std::vector<fs::path> find_vault_folders();
void write_last_vault_file(const std::optional<fs::path>& file, const fs::path& root);

// Environment variable as text: unset, empty or not valid text gives nothing.
std::optional<std::string> env_text(const char* name);

}  // namespace verolune
