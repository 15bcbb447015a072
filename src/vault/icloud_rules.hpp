#pragma once
// Where a vault stands with respect to iCloud Drive, and how files that
// iCloud has not downloaded yet are recognised. No state, no lock, no error:
// whatever cannot be read counts as "no".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace verolune {

std::optional<std::filesystem::path> icloud_container();
bool is_in_icloud(const std::filesystem::path& p);
bool exists_or_placeholder(const std::filesystem::path& p);
std::uint64_t count_placeholders(const std::filesystem::path& root);
bool dir_has_content(const std::filesystem::path& folder);

// "." + name + ".icloud", at least 9 bytes: a placeholder of a one-letter name.
bool is_placeholder_name(std::string_view name);

}  // namespace verolune
